// The job-stream reader of jobdump: text lines (universal exit, PJL and version lines), operators with their
// operands by name, the raw data after them and the glyph records, one line each with its byte offset. A
// malformed stream stops the dump with the offset and the reason.
#include "tools/jobdump/job_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUel = "\x1B%-12345X";
constexpr std::size_t kMaxTextLine = 4096;
constexpr std::uint32_t kGlyphLengthMask = 0x3FFFF;
constexpr std::uint32_t kGlyphBitmap = 0x00400000;
constexpr std::uint32_t kGlyphCompressed = 0x02000000;
constexpr std::uint32_t kGlyphReal = 0x00200000;
constexpr std::uint32_t kGlyphHint = 0x01000000;
constexpr std::uint32_t kGlyphBold = 0x38000000;
constexpr std::size_t kOutlineHead = 8;
constexpr std::size_t kBitmapHead = 18;

struct Malformed {
  std::size_t offset;
  std::string message;
};

// One checked cursor over the stream, held whole in memory or read from a file through a window of bounded
// size: every read throws Malformed at the offset where it would overrun. Raw data is stepped over unread, so a
// job of any length costs the reader the same memory.
class Cursor {
 public:
  explicit Cursor(const std::vector<unsigned char>& data) : mem_(data.data()), size_(data.size()) {}
  Cursor(int fd, std::size_t size) : fd_(fd), size_(size) {}
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  unsigned char Peek(std::size_t ahead = 0) { return ahead < Left() ? At(ahead + 1)[ahead] : 0; }
  bool StartsWith(std::string_view s) {
    return Left() >= s.size() && std::memcmp(At(s.size()), s.data(), s.size()) == 0;
  }
  void Need(std::size_t n, const char* what) const {
    if (n > Left()) throw Malformed{pos_, std::string(what) + " runs past the end of the file"};
  }
  std::uint32_t Uint(std::size_t width, const char* what) {
    Need(width, what);
    const unsigned char* p = At(width);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    pos_ += width;
    return v;
  }
  float Float(const char* what) {
    const std::uint32_t bits = Uint(4, what);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::int64_t VarInt(const char* what) {
    std::uint64_t m = 0;
    const unsigned char first = static_cast<unsigned char>(Uint(1, what));
    const bool negative = (first & 0x40) != 0;
    m = first & 0x3F;
    unsigned char b = first;
    int count = 1;
    while ((b & 0x80) != 0) {
      if (count == 5) throw Malformed{pos_, std::string(what) + ": variable-length integer longer than 5 bytes"};
      b = static_cast<unsigned char>(Uint(1, what));
      m = (m << 7) | (b & 0x7F);
      ++count;
    }
    return negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  }
  // The view holds until the next read.
  std::string_view Bytes(std::size_t n, const char* what) {
    Need(n, what);
    std::string_view v(reinterpret_cast<const char*>(At(n)), n);
    pos_ += n;
    return v;
  }
  void Skip(std::size_t n, const char* what) {
    Need(n, what);
    pos_ += n;
  }

 private:
  // The window piece: large enough that the operators of a page take few reads.
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  // The n bytes at the position (n <= Left()), read into the window when they are not in it.
  const unsigned char* At(std::size_t n) {
    if (mem_ != nullptr) return mem_ + pos_;
    if (pos_ >= windowAt_ && pos_ + n <= windowAt_ + window_.size()) return window_.data() + (pos_ - windowAt_);
    const std::size_t length = std::max(n, std::min(kWindowBytes, Left()));
    window_.resize(length);
    std::size_t got = 0;
    while (got < length) {
      const ssize_t r = ::pread(fd_, window_.data() + got, length - got, static_cast<off_t>(pos_ + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        window_.clear();
        throw Malformed{pos_ + got, std::string("the file cannot be read: ") +
                                        (r < 0 ? std::strerror(errno) : "it ends early")};
      }
      got += static_cast<std::size_t>(r);
    }
    windowAt_ = pos_;
    return window_.data();
  }

  const unsigned char* mem_ = nullptr;
  int fd_ = -1;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  std::vector<unsigned char> window_;
  std::size_t windowAt_ = 0;
};

std::string Hex(std::uint32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

std::string Num(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", f);
  return buf;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + Hex(c, 2);
    }
  }
  return out + "\"";
}

// An operator's line under construction, and the lines of raw data and glyph records that follow it.
struct Dump {
  JobItem item;
  std::string line;
  std::vector<std::string> after;
  std::map<std::string, std::int64_t> fields;  // integer operands by name, for the counts that follow
};

using Reader = void (*)(Cursor&, Dump&);

// Operand layouts: space-separated name:type. Types: u8 i8 i16 u16 u32 x8 f32 m6 (six f32), col and fcol (the
// colour of the preceding "kind"), pts16 ptsf ptsv (pairs, "count" of them), bez16 bezf (3 x "segments" pairs),
// mono (1-bit rows of "width" x "height"), bytes (raw bytes, "count" of them), name (text, "count" bytes),
// codes (u16 codes, "count" bytes; one byte each when "count" equals "n"), adv16 advf ("n" advances).
void Operands(Cursor& c, Dump& d, std::string_view layout) {
  while (!layout.empty()) {
    const std::size_t space = layout.find(' ');
    const std::string_view item = layout.substr(0, space);
    layout = space == std::string_view::npos ? std::string_view() : layout.substr(space + 1);
    const std::size_t colon = item.find(':');
    const std::string name(item.substr(0, colon));
    const std::string_view type = item.substr(colon + 1);
    const char* what = name.c_str();
    std::string value;
    JobOperand& operand = d.item.operands[name];
    const std::size_t startAt = c.Pos();
    auto keep = [&](double v) { operand.values.push_back(v); };
    auto field = [&](const char* n) {
      const auto it = d.fields.find(n);
      return it == d.fields.end() ? std::int64_t{0} : it->second;
    };
    if (type == "u8" || type == "u16" || type == "u32" || type == "x8") {
      const std::size_t width = type == "u16" ? 2 : type == "u32" ? 4 : 1;
      const std::uint32_t v = c.Uint(width, what);
      d.fields[name] = v;
      keep(v);
      value = type == "x8" ? "0x" + Hex(v, 2) : std::to_string(v);
    } else if (type == "i8") {
      const auto v = static_cast<std::int8_t>(c.Uint(1, what));
      d.fields[name] = v;
      keep(v);
      value = std::to_string(v);
    } else if (type == "i16") {
      const auto v = static_cast<std::int16_t>(c.Uint(2, what));
      d.fields[name] = v;
      keep(v);
      value = std::to_string(v);
    } else if (type == "f32") {
      const float f = c.Float(what);
      keep(f);
      value = Num(f);
    } else if (type == "m6") {
      value = "[";
      for (int i = 0; i < 6; ++i) {
        const float f = c.Float(what);
        keep(f);
        value += (i ? " " : "") + Num(f);
      }
      value += "]";
    } else if (type == "col" || type == "fcol") {
      const std::int64_t kind = field("kind");
      const int components = kind == 3 ? 1 : kind == 4 ? 3 : 0;
      if (components == 0) throw Malformed{c.Pos(), "colour kind " + std::to_string(kind) + " is neither 3 nor 4"};
      for (int i = 0; i < components; ++i) {
        if (type == "col") {
          const std::uint32_t v = c.Uint(1, what);
          keep(v);
          value += Hex(v, 2);
        } else {
          const float f = c.Float(what);
          keep(f * 255.0);
          value += (i ? "," : "") + Num(f);
        }
      }
    } else if (type == "pts16" || type == "ptsf" || type == "ptsv" || type == "bez16" || type == "bezf") {
      const bool bezier = type[0] == 'b';
      const std::int64_t pairs = bezier ? 3 * field("segments") : field("count");
      for (std::int64_t i = 0; i < pairs; ++i) {
        double px, py;
        if (type == "pts16" || type == "bez16") {
          px = static_cast<std::int16_t>(c.Uint(2, what));
          py = static_cast<std::int16_t>(c.Uint(2, what));
        } else if (type == "ptsv") {
          px = static_cast<double>(c.VarInt(what));
          py = static_cast<double>(c.VarInt(what));
        } else {
          px = c.Float(what);
          py = c.Float(what);
        }
        keep(px);
        keep(py);
        const bool real = type == "ptsf" || type == "bezf";
        const std::string x = real ? Num(px) : std::to_string(static_cast<std::int64_t>(px));
        const std::string y = real ? Num(py) : std::to_string(static_cast<std::int64_t>(py));
        value += (i ? " (" : "(") + x + "," + y + ")";
      }
    } else if (type == "adv16" || type == "advf") {
      for (std::int64_t i = 0; i < field("n"); ++i) {
        const double v = type == "adv16" ? static_cast<std::int16_t>(c.Uint(2, what)) : c.Float(what);
        keep(v);
        value += (i ? "," : "") + (type == "adv16" ? std::to_string(static_cast<std::int16_t>(v)) : Num(v));
      }
    } else if (type == "mono") {
      const std::int64_t n = (field("width") + 7) / 8 * field("height");
      c.Skip(static_cast<std::size_t>(n), what);
      value = std::to_string(n) + "B";
    } else if (type == "bytes") {
      const std::int64_t n = field("count");
      c.Skip(static_cast<std::size_t>(n), what);
      value = std::to_string(n) + "B";
    } else if (type == "name") {
      value = Quoted(c.Bytes(static_cast<std::size_t>(field("count")), what));
    } else if (type == "codes") {
      const std::int64_t n = field("count");
      // A glyph run has one advance fewer than codes, two bytes each. A run with one advance for every
      // character is a text in the device font's code page (the fax cover sheet's texts): one byte a
      // character, or, when it has more bytes than characters, Shift-JIS, where a lead byte and its trail
      // byte form one code.
      const bool text = d.fields.count("n") != 0 && n != 0 && n != 2 * (field("n") + 1);
      if (text && n != field("n")) {
        const std::int64_t end = static_cast<std::int64_t>(c.Pos()) + n;
        std::int64_t codes = 0;
        while (static_cast<std::int64_t>(c.Pos()) < end) {
          std::uint32_t code = c.Uint(1, what);
          if (((code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xFC)) &&
              static_cast<std::int64_t>(c.Pos()) < end) {
            code = code << 8 | c.Uint(1, what);
          }
          keep(code);
          value += (codes++ ? "," : "") + Hex(code, 4);
        }
        if (codes != field("n")) {
          throw Malformed{c.Pos(), std::to_string(n) + " text bytes hold " + std::to_string(codes) + " characters, not " +
                                       std::to_string(field("n"))};
        }
      } else {
        if (!text && n % 2 != 0) throw Malformed{c.Pos(), "glyph code byte count " + std::to_string(n) + " is odd"};
        const unsigned width = text ? 1 : 2;
        for (std::int64_t i = 0; i < n / width; ++i) {
          const std::uint32_t code = c.Uint(width, what);
          keep(code);
          value += (i ? "," : "") + Hex(code, 4);
        }
      }
    } else {
      throw Malformed{c.Pos(), "dump table names an unknown operand type"};
    }
    operand.offset = startAt;
    operand.size = c.Pos() - startAt;
    d.line += " " + name + "=" + value;
  }
}

// A glyph record after DE, DH or DL: checks its length against its own counts and steps over it.
void GlyphRecord(Cursor& c, Dump& d) {
  const std::size_t start = c.Pos();
  const std::uint32_t header = c.Uint(4, "glyph record header");
  const std::size_t length = header & kGlyphLengthMask;
  std::string line = Hex(static_cast<std::uint32_t>(start), 8) + "   glyph ";
  std::size_t expected;
  if ((header & kGlyphBitmap) != 0) {
    if (length < kBitmapHead) throw Malformed{start, "glyph bitmap record shorter than its header"};
    const float x = c.Float("glyph origin");
    const float y = c.Float("glyph origin");
    const std::uint32_t height = c.Uint(2, "glyph height");
    const std::uint32_t width = c.Uint(2, "glyph width");
    const std::uint32_t rowBytes = c.Uint(1, "glyph row bytes");
    c.Uint(1, "glyph format");
    const bool compressed = (header & kGlyphCompressed) != 0;
    if (!compressed && rowBytes != (width + 7) / 8) {
      throw Malformed{start, "glyph bitmap row bytes " + std::to_string(rowBytes) + " do not match width " +
                                 std::to_string(width)};
    }
    expected = compressed ? length : (kBitmapHead + rowBytes * height + 3) / 4 * 4;
    line += "bitmap length=" + std::to_string(length) + " origin=(" + Num(x) + "," + Num(y) + ") width=" +
            std::to_string(width) + " height=" + std::to_string(height) + " rowbytes=" + std::to_string(rowBytes) +
            (compressed ? " compressed" : "");
  } else {
    if (length < kOutlineHead) throw Malformed{start, "glyph outline record shorter than its header"};
    const std::uint32_t points = c.Uint(2, "glyph point count");
    const std::uint32_t operations = c.Uint(2, "glyph operation count");
    const bool real = (header & kGlyphReal) != 0;
    expected = (kOutlineHead + (real ? 8 : 4) * points + (operations + 1) / 2 + 3) / 4 * 4;
    line += "outline length=" + std::to_string(length) + " points=" + std::to_string(points) +
            " operations=" + std::to_string(operations) + (real ? " coordinates=f32" : " coordinates=i16") +
            ((header & kGlyphHint) != 0 ? " hint" : "") + ((header & kGlyphBold) == kGlyphBold ? " bold" : "");
  }
  if (expected != length) {
    throw Malformed{start, "glyph record length " + std::to_string(length) + " does not match its contents (" +
                               std::to_string(expected) + ")"};
  }
  if (start + length < c.Pos()) throw Malformed{start, "glyph record shorter than its fields"};
  c.Skip(start + length - c.Pos(), "glyph record");
  d.item.data["glyph"] = JobOperand{{}, start, length};
  d.after.push_back(line);
}

void RawData(Cursor& c, Dump& d, const char* what, std::int64_t count) {
  const std::size_t at = c.Pos();
  c.Skip(static_cast<std::size_t>(count), what);
  d.item.data[what] = JobOperand{{}, at, static_cast<std::size_t>(count)};
  d.after.push_back(Hex(static_cast<std::uint32_t>(at), 8) + "   data " + what + " " + std::to_string(count) +
                    " bytes");
}

// ---- Operators that a layout alone cannot read ------------------------------------------------------------

void ReadDash(Cursor& c, Dump& d, bool real) {
  Operands(c, d, "kind:u8");
  if (d.fields["kind"] == 6) Operands(c, d, real ? "offset:f32 count:u8" : "offset:i16 count:u8");
  if (d.fields["kind"] != 6) return;
  std::string value;
  JobOperand& lengths = d.item.operands["lengths"];
  for (std::int64_t i = 0; i < d.fields["count"]; ++i) {
    const double v = real ? c.Float("dash") : static_cast<std::int16_t>(c.Uint(2, "dash"));
    lengths.values.push_back(v);
    value += (i ? "," : "") + (real ? Num(v) : std::to_string(static_cast<std::int16_t>(v)));
  }
  d.line += " lengths=" + value;
}
void ReadAH(Cursor& c, Dump& d) { ReadDash(c, d, false); }
void ReadAh(Cursor& c, Dump& d) { ReadDash(c, d, true); }

void ReadCp(Cursor& c, Dump& d) {
  Operands(c, d, "x:f32 y:f32 width:u16 height:u16 polarity:u8 matrix:m6 count:u32");
  RawData(c, d, "mask image", d.fields["count"]);
}

void ReadCq(Cursor& c, Dump& d) {
  Operands(c, d, "x:f32 y:f32 matrix:m6 width:u16 height:u16 mask:u8");
  std::int64_t maskBytes = 0;
  if (d.fields["mask"] == 2) {
    Operands(c, d, "reserved:u8 maskbytes:u32");
    maskBytes = d.fields["maskbytes"];
  }
  Operands(c, d, "data:u8");
  // The descriptor follows a data flag of 2. (A header without data but with compression also carries one;
  // the stream cannot tell that case apart, and the writer never makes it.)
  std::int64_t dataBytes = 0;
  if (d.fields["data"] == 2) {
    Operands(c, d, "kind:u8");
    const std::int64_t kind = d.fields["kind"];
    if (kind >= 8 && kind <= 11) Operands(c, d, "bits:u8 entries:u16 count:u16 palette:bytes");
    Operands(c, d, "format:u8 bpc:u8 compression:u8 databytes:u32");
    dataBytes = d.fields["databytes"];
  }
  if (maskBytes > 0) RawData(c, d, "image mask", maskBytes);
  if (dataBytes > 0) RawData(c, d, "image", dataBytes);
}

// DE's two forms share the opcode; their fixed operands (1, 0, 1) tell them apart. The real form is tried
// first: read as the integer form, its fixed bytes would be followed by a zero glyph header, which no record has.
void ReadDE(Cursor& c, Dump& d) {
  const auto at = [&](std::size_t i) { return c.Peek(i); };
  const bool real = c.Left() >= 15 && at(8) == 1 && at(9) == 0 && at(10) == 0 && at(11) == 0 && at(12) == 0 &&
                    at(13) == 0 && at(14) == 1;
  const bool integer = c.Left() >= 9 && at(4) == 1 && at(5) == 0 && at(6) == 0 && at(7) == 0 && at(8) == 1;
  if (real) {
    Operands(c, d, "x:f32 y:f32 kind:u8 zero:f32 count:u16");
  } else if (integer) {
    Operands(c, d, "x:i16 y:i16 kind:u8 zero:u16 count:u16");
  } else {
    throw Malformed{c.Pos(), "DE operands match neither of its forms"};
  }
  GlyphRecord(c, d);
}
void ReadDH(Cursor& c, Dump& d) {
  Operands(c, d, "offset:u32");
  GlyphRecord(c, d);
}
void ReadDL(Cursor& c, Dump& d) {
  Operands(c, d, "units:u16");
  GlyphRecord(c, d);
}

void ReadEc(Cursor& c, Dump& d) {
  Operands(c, d, "colour:u8 tray:u8 paper:u8");
  if (d.fields["paper"] == 'Q') Operands(c, d, "width:f32 height:f32");
}

struct OpRow {
  const char* code;
  const char* layout;
  Reader reader;
};

// The dump's own list of the operators (opcode letters, operand layout or reader).
constexpr OpRow kOps[] = {
    {"AA", "m11:i16 m12:i16 m21:i16 m22:i16 dx:i16 dy:i16", nullptr},
    {"Aa", "matrix:m6", nullptr},
    {"AB", "left:i16 top:i16 right:i16 bottom:i16", nullptr},
    {"Ab", "left:f32 top:f32 right:f32 bottom:f32", nullptr},
    {"AC", "", nullptr},
    {"AD", "width:i16", nullptr},
    {"Ad", "width:f32", nullptr},
    {"AE", "cap:u8", nullptr},
    {"AF", "join:u8", nullptr},
    {"AG", "limit:i8", nullptr},
    {"Ag", "limit:f32", nullptr},
    {"AH", nullptr, ReadAH},
    {"Ah", nullptr, ReadAh},
    {"AI", "value:u8", nullptr},
    {"AJ", "rule:u8", nullptr},
    {"AK", "mode:u8", nullptr},
    {"AL", "kind:u8 code:u32", nullptr},
    {"AM", "target:u8 kind:u8 colour:col", nullptr},
    {"AN", "x:i16 y:i16 target:u8 kind:u8 colour:col hatch:u8", nullptr},
    {"An", "x:f32 y:f32 target:u8 kind:u8 colour:fcol hatch:u8", nullptr},
    {"AO", "x:i16 y:i16 target:u8 kind:u8 colour:col format:u8 width:u16 height:u16 bits:mono", nullptr},
    {"Ao", "x:f32 y:f32 target:u8 kind:u8 colour:fcol format:u8 width:u16 height:u16 bits:mono", nullptr},
    {"AP", "x:i16 y:i16 target:u8 kind:u8 bits:u8 width:u16 height:u16 format:u8 count:u32 pixels:bytes", nullptr},
    {"AQ", "target:u8 mode:u8 kind:u8 colour:col", nullptr},
    {"AR", "", nullptr},
    {"AV", "kind:u8 bits:u8 entries:u16 count:u16 palette:bytes", nullptr},
    {"BA", "", nullptr},
    {"BB", "x:i16 y:i16", nullptr},
    {"Bb", "x:f32 y:f32", nullptr},
    {"BC", "", nullptr},
    {"BD", "", nullptr},
    {"BP", "count:u16 points:pts16", nullptr},
    {"Bp", "count:u16 points:ptsf", nullptr},
    {"B0", "count:u16 deltas:ptsv", nullptr},
    {"BU", "segments:u16 points:bez16", nullptr},
    {"Bu", "segments:u16 points:bezf", nullptr},
    {"Cc", "cx:f32 cy:f32 rx:f32 ry:f32 start:f32 end:f32", nullptr},
    {"CG", "x0:i16 y0:i16 x1:i16 y1:i16", nullptr},
    {"Cg", "x0:f32 y0:f32 x1:f32 y1:f32", nullptr},
    {"Cp", nullptr, ReadCp},
    {"Cq", nullptr, ReadCq},
    {"DA", "font:u16", nullptr},
    {"Db", "matrix:m6", nullptr},
    {"DC", "x:i16 y:i16 kind:u8 advance:i16 count:u16 codes:codes", nullptr},
    {"Dc", "x:f32 y:f32 kind:u8 advance:f32 count:u16 codes:codes", nullptr},
    {"DD", "x:i16 y:i16 kind:u8 n:u16 advances:adv16 count:u16 codes:codes", nullptr},
    {"Dd", "x:f32 y:f32 kind:u8 n:u16 advances:advf count:u16 codes:codes", nullptr},
    {"DE", nullptr, ReadDE},
    {"DH", nullptr, ReadDH},
    {"DL", nullptr, ReadDL},
    {"DI", "x:i16 y:i16 offset:u32", nullptr},
    {"Di", "x:f32 y:f32 offset:u32", nullptr},
    {"DM", "x:i16 y:i16 units:u16", nullptr},
    {"Dm", "x:f32 y:f32 units:u16", nullptr},
    {"EA", "value:x8", nullptr},
    {"EB", "", nullptr},
    {"Ec", nullptr, ReadEc},
    {"ED", "", nullptr},
    {"EE", "count:u16 name:name", nullptr},
    {"EF", "", nullptr},
    {"EH", "select:u16 count:u16 name:name", nullptr},
    {"Eg", "count:u16 name:name matrix:m6 placement:u8", nullptr},
    {"EP", "count:u8 text:name", nullptr},
    {"FA", "kind:u8 value:u16", nullptr},
    {"FB", "", nullptr},
    {"FC", "", nullptr},
    {"FE", "value:u8", nullptr},
    {"FF", "flags:u8", nullptr},
    {"FH", "a:u8 b:u8", nullptr},
    {"FI", "value:u8", nullptr},
};

const OpRow* FindOp(unsigned char a, unsigned char b) {
  for (const OpRow& row : kOps) {
    if (static_cast<unsigned char>(row.code[0]) == a && static_cast<unsigned char>(row.code[1]) == b) return &row;
  }
  return nullptr;
}

// The device paints a path (BD), a shape (CG, Cg, Cc) or clips to a path (AC) with the paint mode AK set last
// on the page; a page begins without one, so such an operator before the page's first AK has nothing to paint
// with. The stream is refused there, as the device would refuse it.
bool NeedsPaintMode(const std::string& code) {
  return code == "BD" || code == "CG" || code == "Cg" || code == "Cc" || code == "AC";
}

void CheckPaintMode(const JobItem& item, int& paintMode) {
  if (item.code == "Ec") {
    paintMode = 0;
  } else if (item.code == "AK") {
    const double mode = item.operands.at("mode").values.at(0);
    if (mode < 1 || mode > 3) {
      throw Malformed{item.offset, "paint mode " + Num(mode) + " is none of 1 (stroke), 2 (fill), 3 (fill and stroke)"};
    }
    paintMode = static_cast<int>(mode);
  } else if (paintMode == 0 && NeedsPaintMode(item.code)) {
    throw Malformed{item.offset, item.code + " needs a paint mode, and none (AK) is set on the page before it"};
  }
}

bool IsTextStart(Cursor& c) { return c.StartsWith(kUel) || c.Peek() == '@' || c.Peek() == '%'; }

// One text line up to LF (a CR before it is dropped).
std::string TextLine(Cursor& c, std::string& out) {
  const std::size_t start = c.Pos();
  std::string text;
  while (true) {
    if (c.AtEnd()) throw Malformed{start, "text line without a line end"};
    const unsigned char ch = static_cast<unsigned char>(c.Uint(1, "text line"));
    if (ch == '\n') break;
    text += static_cast<char>(ch);
    if (text.size() > kMaxTextLine) throw Malformed{start, "text line longer than 4096 bytes"};
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  out += Hex(static_cast<std::uint32_t>(start), 8) + " PJL " + Quoted(text) + "\n";
  return text;
}

}  // namespace

namespace {

// Walks the stream, handing each item to `visit` with its dump lines; a malformed stream ends with the error
// line in `error`.
int Walk(Cursor& c, const std::function<void(const JobItem&, const std::string&)>& visit, std::string& error) {
  int paintMode = 0;
  try {
    while (!c.AtEnd()) {
      JobItem item;
      item.offset = c.Pos();
      if (c.StartsWith(kUel)) {
        item.kind = JobItem::kUel;
        c.Skip(kUel.size(), "UEL");
        visit(item, Hex(static_cast<std::uint32_t>(item.offset), 8) + " UEL\n");
      } else if (IsTextStart(c)) {
        std::string line;
        item.kind = JobItem::kText;
        item.text = TextLine(c, line);
        visit(item, line);
      } else {
        const std::size_t at = c.Pos();
        if (c.Left() < 2) throw Malformed{at, "a lone byte where an opcode should start"};
        const unsigned char a = c.Peek();
        const unsigned char b = c.Peek(1);
        const OpRow* row = FindOp(a, b);
        if (row == nullptr) throw Malformed{at, "unknown opcode " + Hex(a, 2) + " " + Hex(b, 2)};
        c.Skip(2, "opcode");
        Dump d;
        d.item.kind = JobItem::kOperator;
        d.item.offset = at;
        d.item.code = row->code;
        d.line = Hex(static_cast<std::uint32_t>(at), 8) + " " + row->code;
        if (row->reader != nullptr) {
          row->reader(c, d);
        } else {
          Operands(c, d, row->layout);
        }
        CheckPaintMode(d.item, paintMode);
        std::string lines = d.line + "\n";
        for (const std::string& line : d.after) lines += line + "\n";
        visit(d.item, lines);
      }
    }
  } catch (const Malformed& m) {
    error = Hex(static_cast<std::uint32_t>(m.offset), 8) + " error: " + m.message + "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int jobdump_DumpStream(const std::vector<unsigned char>& data, std::string& out) {
  std::string error;
  Cursor c(data);
  const int status = Walk(c, [&](const JobItem&, const std::string& lines) { out += lines; }, error);
  out += error;
  return status;
}

int jobdump_ReadStream(const std::vector<unsigned char>& data, const std::function<void(const JobItem&)>& visit,
                       std::string* error) {
  std::string message;
  Cursor c(data);
  const int status = Walk(c, [&](const JobItem& item, const std::string&) { visit(item); }, message);
  if (error != nullptr) *error = message;
  return status;
}

int jobdump_DumpFile(const char* path, std::FILE* out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fprintf(out, "00000000 error: cannot read %s: %s\n", path, fd < 0 ? std::strerror(errno) : "not a file");
    if (fd >= 0) ::close(fd);
    return 2;
  }
  Cursor c(fd, static_cast<std::size_t>(info.st_size));
  std::string error;
  const int status =
      Walk(c, [&](const JobItem&, const std::string& lines) { std::fwrite(lines.data(), 1, lines.size(), out); }, error);
  std::fwrite(error.data(), 1, error.size(), out);
  ::close(fd);
  return status;
}
