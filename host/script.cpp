// The drawing script: its reader (tokens, numbers in points, quoted text), its commands as GDI calls, the
// images it places (PPM files and a seeded photo-like generator) and the printing of a whole script.
#include "host/script.h"

#include "host/script_reader.h"
#include "host/store_fault.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/error.h"
#include "win/layer.h"
#include "win/gdi.h"
#include "win/text.h"

namespace {

// Logical units are tenths of a point: the script's points keep one decimal through the integer GDI calls.
constexpr double kUnitsPerPoint = 10.0;
constexpr double kPointsPerInch = 72.0;
constexpr int kFallbackDpi = 72;
constexpr long kMaxImageSide = 16384;
constexpr int kMaxRepeat = 10000;
constexpr size_t kMaxEscapeBytes = 4096;
constexpr DWORD kFaultPathBytes = 4096;

// The reader with the host's own values: logical units, colours and point lists.
struct Reader : ScriptReader {
  // A coordinate or length in points, as logical units.
  bool Units(int& out)
  {
    double v = 0;
    if (!Number(v)) return false;
    out = static_cast<int>(std::lround(v * kUnitsPerPoint));
    return true;
  }
  bool Colour(COLORREF& out)
  {
    int r = 0, g = 0, b = 0;
    if (!Integer(r, 0, 255) || !Integer(g, 0, 255) || !Integer(b, 0, 255)) return false;
    out = RGB(r, g, b);
    return true;
  }
  bool Points(std::vector<POINT>& out)
  {
    while (More()) {
      int x = 0, y = 0;
      if (!Units(x) || !Units(y)) return false;
      out.push_back(POINT{x, y});
    }
    return !out.empty() || Fail("points are missing");
  }
};

// Reads exactly `bytes` at `offset`; false on an error or an early end.
bool ReadFully(int fd, char* to, std::size_t bytes, std::uint64_t offset)
{
  while (bytes > 0) {
    const ssize_t n = pread(fd, to, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::u16string Widen(const std::string& text)
{
  std::u16string out;
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (count > 0) {
    out.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), count);
  }
  return out;
}

}  // namespace

bool host_ReadPpm(const std::string& path, HostDib& dib, std::string& error)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string magic;
  long width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  if (!in || magic != "P6" || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      maxValue != 255) {
    error = path + " is not a binary 8-bit PPM of a sensible size";
    return false;
  }
  in.get();  // the one white-space byte before the pixels
  const size_t row = static_cast<size_t>(width) * 3;
  // The file must hold the pixels it claims before anything is allocated for them: a few header bytes may not
  // ask for hundreds of megabytes.
  const std::streamoff start = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(start);
  if (start < 0 || end < start || static_cast<std::uint64_t>(end - start) < row * static_cast<std::uint64_t>(height)) {
    error = path + " ends before its pixels do";
    return false;
  }
  std::string rgb(row * static_cast<size_t>(height), '\0');
  if (!in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()))) {
    error = path + " ends before its pixels do";
    return false;
  }
  const size_t padded = (row + 3) / 4 * 4;
  dib.bits.assign(padded * static_cast<size_t>(height), '\0');
  for (long y = 0; y < height; ++y) {
    // PPM rows go top-down and RGB; the DIB's go bottom-up and BGR.
    const char* src = rgb.data() + static_cast<size_t>(y) * row;
    char* dst = dib.bits.data() + static_cast<size_t>(height - 1 - y) * padded;
    for (long x = 0; x < width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  dib.info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), static_cast<LONG>(width), static_cast<LONG>(height),
                                        1, 24, BI_RGB, 0, 0, 0, 0, 0};
  return true;
}

bool host_ReadBmp(const std::string& path, HostDib& dib, std::string& error)
{
  // The file header (14 bytes) and the information header (40 bytes, or a later version's larger one of which
  // the first 40 bytes are read).
  constexpr std::size_t kFileHeader = 14, kInfoHeader = 40;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path;
    return false;
  }
  struct stat st {};
  unsigned char head[kFileHeader + kInfoHeader] = {};
  const bool headRead = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(head[at] | head[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::uint32_t offset = u32(10), infoSize = u32(14);
  const auto width = static_cast<std::int32_t>(u32(18)), height = static_cast<std::int32_t>(u32(22));
  if (!headRead || head[0] != 'B' || head[1] != 'M' || infoSize < kInfoHeader || u16(26) != 1 || u16(28) != 24 ||
      u32(30) != BI_RGB || width <= 0 || width > kMaxImageSide || height == 0 || height < -kMaxImageSide ||
      height > kMaxImageSide || offset < kFileHeader + infoSize) {
    close(fd);
    error = path + " is not an uncompressed 24-bit BMP of a sensible size";
    return false;
  }
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // The file must hold the pixels it claims before anything is allocated for them.
  if (static_cast<std::uint64_t>(st.st_size) < std::uint64_t{offset} + row * rows) {
    close(fd);
    error = path + " ends before its pixels do";
    return false;
  }
  // The rows are a DIB's own: bottom-up ones are read into the block as they lie, top-down ones turned over.
  dib.bits.resize(row * rows);
  bool ok = true;
  if (height > 0) {
    ok = ReadFully(fd, dib.bits.data(), row * rows, offset);
  } else {
    for (std::size_t y = 0; ok && y < rows; ++y) {
      ok = ReadFully(fd, dib.bits.data() + (rows - 1 - y) * row, row, offset + y * row);
    }
  }
  close(fd);
  if (!ok) {
    error = "cannot read " + path;
    return false;
  }
  dib.info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, static_cast<LONG>(rows), 1, 24, BI_RGB, 0, 0, 0,
                                        0, 0};
  return true;
}

namespace {

struct Script {
  HDC dc;
  unsigned refused = 0;
  std::vector<HGDIOBJ> owned;  // objects the script made, deleted at the end
  // The last photo's pixels, whose block the next photo reuses: a fresh block of megabytes costs more in first
  // touches of its pages than making the pixels does. The same photo again (a document that repeats a picture)
  // is drawn from them as they are, as an application holds a picture it shows on several pages.
  std::string photoBits;
  int photoWidth = 0, photoHeight = 0, photoSeed = -1;

  void Check(BOOL ok)
  {
    if (!ok) ++refused;
  }
  void Select(HGDIOBJ object)
  {
    if (object == nullptr) return;
    HGDIOBJ previous = SelectObject(dc, object);
    owned.push_back(object);
    (void)previous;
  }
  bool Run(Reader& r);
  bool Pen(Reader& r);
  bool Brush(Reader& r);
  bool Font(Reader& r);
  bool Align(Reader& r);
  bool Image(Reader& r);
  bool Escape(Reader& r);
  bool Repeat(Reader& r);
};

struct NamedValue {
  const char* name;
  int value;
};
constexpr NamedValue kPenStyles[] = {{"solid", PS_SOLID}, {"dash", PS_DASH}, {"dot", PS_DOT},
                                     {"dashdot", PS_DASHDOT}, {"dashdotdot", PS_DASHDOTDOT}};
constexpr NamedValue kCaps[] = {{"round", PS_ENDCAP_ROUND}, {"square", PS_ENDCAP_SQUARE}, {"flat", PS_ENDCAP_FLAT}};
constexpr NamedValue kJoins[] = {{"round", PS_JOIN_ROUND}, {"bevel", PS_JOIN_BEVEL}, {"miter", PS_JOIN_MITER}};
constexpr NamedValue kHorizontal[] = {{"left", TA_LEFT}, {"center", TA_CENTER}, {"right", TA_RIGHT}};
constexpr NamedValue kVertical[] = {{"top", TA_TOP}, {"baseline", TA_BASELINE}, {"bottom", TA_BOTTOM}};

template <size_t N>
bool Named(Reader& r, const NamedValue (&table)[N], int& out)
{
  std::string word;
  if (!r.Word(word)) return false;
  for (const NamedValue& row : table) {
    if (word == row.name) {
      out = row.value;
      return true;
    }
  }
  return r.Fail(script_Shown(word) + " is not known here");
}

bool Script::Pen(Reader& r)
{
  if (r.More() && r.tokens[r.next] == "none") {
    ++r.next;
    SelectObject(dc, GetStockObject(NULL_PEN));
    return true;
  }
  double width = 0;
  COLORREF colour = 0;
  if (!r.Number(width) || width < 0 || width > 1000 || !r.Colour(colour)) return r.Fail("pen WIDTH R G B [style] [cap] [join]");
  int style = PS_SOLID, cap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
  if (r.More() && !Named(r, kPenStyles, style)) return false;
  if (r.More() && !Named(r, kCaps, cap)) return false;
  if (r.More() && !Named(r, kJoins, join)) return false;
  const int units = static_cast<int>(std::lround(width * kUnitsPerPoint));
  LOGBRUSH lb{BS_SOLID, colour, 0};
  // A zero width is the one-pixel cosmetic pen; any other is geometric, its width in points.
  HPEN pen = units == 0 ? ExtCreatePen(static_cast<DWORD>(PS_COSMETIC | style), 1, &lb, 0, nullptr)
                        : ExtCreatePen(static_cast<DWORD>(PS_GEOMETRIC | style | cap | join),
                                       static_cast<DWORD>(units), &lb, 0, nullptr);
  if (pen == nullptr) return r.Fail("the pen cannot be made");
  Select(pen);
  return true;
}

bool Script::Brush(Reader& r)
{
  std::string kind;
  if (!r.Word(kind)) return false;
  HBRUSH brush = nullptr;
  COLORREF colour = 0;
  if (kind == "none") {
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    return true;
  } else if (kind == "solid") {
    if (!r.Colour(colour)) return false;
    brush = CreateSolidBrush(colour);
  } else if (kind == "hatch") {
    int hatch = 0;
    if (!r.Integer(hatch, 0, 5) || !r.Colour(colour)) return false;
    brush = CreateHatchBrush(hatch, colour);
  } else {
    return r.Fail("brush solid R G B | hatch N R G B | none");
  }
  if (brush == nullptr) return r.Fail("the brush cannot be made");
  Select(brush);
  return true;
}

bool Script::Font(Reader& r)
{
  std::string face;
  double size = 0;
  if (!r.Word(face) || !r.Number(size) || size <= 0 || size > 1000) return r.Fail("font FACE SIZE [bold] [italic] [underline] [strikeout]");
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(std::lround(size * kUnitsPerPoint));
  lf.lfWeight = 400;
  while (r.More()) {
    std::string flag;
    (void)r.Word(flag);
    if (flag == "bold") lf.lfWeight = 700;
    else if (flag == "italic") lf.lfItalic = 1;
    else if (flag == "underline") lf.lfUnderline = 1;
    else if (flag == "strikeout") lf.lfStrikeOut = 1;
    else return r.Fail(script_Shown(flag) + " is not a font flag");
  }
  const std::u16string wide = Widen(face);
  if (wide.empty() || wide.size() >= LF_FACESIZE) return r.Fail("the face name is empty or too long");
  std::memcpy(lf.lfFaceName, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  HFONT font = CreateFontIndirectW(&lf);
  if (font == nullptr) return r.Fail("the font cannot be made");
  Select(font);
  return true;
}

bool Script::Align(Reader& r)
{
  int horizontal = TA_LEFT, vertical = TA_TOP;
  if (!Named(r, kHorizontal, horizontal) || !Named(r, kVertical, vertical)) return false;
  SetTextAlign(dc, static_cast<UINT>(horizontal | vertical));
  return true;
}

bool Script::Image(Reader& r)
{
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string kind;
  if (!r.Units(left) || !r.Units(top) || !r.Units(right) || !r.Units(bottom) || !r.Word(kind)) return false;
  HostDib dib;
  // The pixels go into the block the last picture used: a fresh block of megabytes costs more in first touches
  // of its pages than reading or making the pixels does.
  dib.bits.swap(photoBits);
  bool read = true;
  std::string why;
  if (kind == "ppm" || kind == "bmp") {
    std::string path;
    read = r.Word(path) && (kind == "ppm" ? host_ReadPpm(path, dib, why) : host_ReadBmp(path, dib, why));
    photoSeed = -1;  // the block no longer holds the last photo
  } else if (kind == "photo") {
    int width = 0, height = 0, seed = 0;
    read = r.Integer(width, 1, kMaxImageSide) && r.Integer(height, 1, kMaxImageSide) && r.Integer(seed, 0, 1 << 30);
    if (read && (width != photoWidth || height != photoHeight || seed != photoSeed)) {
      host_MakePhoto(width, height, static_cast<unsigned>(seed), dib.bits);
      photoWidth = width;
      photoHeight = height;
      photoSeed = seed;
    }
    if (read) dib.info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  } else {
    why = "image L T R B ppm FILE | bmp FILE | photo W H SEED";
    read = false;
  }
  if (read) {
    const LONG w = dib.info.bmiHeader.biWidth;
    const LONG h = dib.info.bmiHeader.biHeight;
    Check(StretchDIBits(dc, left, top, right - left, bottom - top, 0, 0, w, h, dib.bits.data(), &dib.info,
                        DIB_RGB_COLORS, SRCCOPY) != 0);
  }
  photoBits.swap(dib.bits);
  return read || (why.empty() ? false : r.Fail(why));
}

bool Script::Escape(Reader& r)
{
  int code = 0;
  std::string hex;
  if (!r.Integer(code, 0, 0x7FFFFFFF)) return false;
  if (r.More() && !r.Word(hex)) return false;
  if (hex.size() % 2 != 0 || hex.size() / 2 > kMaxEscapeBytes) return r.Fail("the escape's bytes are hex pairs");
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (*end != 0) return r.Fail(script_Shown(pair) + " is not a hex byte");
    bytes += static_cast<char>(v);
  }
  (void)ExtEscape(dc, code, static_cast<int>(bytes.size()), bytes.data(), 0, nullptr);
  return true;
}

// A command's word and what it does. Each takes the words after its own and draws or changes the DC.
using CommandFn = bool (*)(Script& s, Reader& r, std::string_view word);
struct CommandRow {
  std::string_view word;
  CommandFn run;
};

bool FourUnits(Reader& r, int& a, int& b, int& c, int& d) { return r.Units(a) && r.Units(b) && r.Units(c) && r.Units(d); }

bool PageBreak(Script& s, Reader& r, std::string_view)
{
  if (EndPage(s.dc) > 0 && StartPage(s.dc) > 0) return true;
  const char* words = host_ErrorWords(GetLastError());
  return r.Fail(std::string("the page break failed") + (words != nullptr ? std::string(": ") + words : ""));
}

bool TextColour(Script& s, Reader& r, std::string_view)
{
  COLORREF colour = 0;
  if (!r.Colour(colour)) return false;
  SetTextColor(s.dc, colour);
  return true;
}

bool BackColour(Script& s, Reader& r, std::string_view)
{
  COLORREF colour = 0;
  if (!r.Colour(colour)) return false;
  SetBkColor(s.dc, colour);
  return true;
}

bool BackMode(Script& s, Reader& r, std::string_view)
{
  std::string mode;
  if (!r.Word(mode) || (mode != "transparent" && mode != "opaque")) return r.Fail("bkmode transparent | opaque");
  SetBkMode(s.dc, mode == "transparent" ? TRANSPARENT : OPAQUE);
  return true;
}

bool Rop2(Script& s, Reader& r, std::string_view)
{
  int mode = 0;
  if (!r.Integer(mode, 1, 16)) return false;
  SetROP2(s.dc, mode);
  return true;
}

bool Text(Script& s, Reader& r, std::string_view)
{
  int x = 0, y = 0;
  std::string text;
  if (!r.Units(x) || !r.Units(y) || !r.Word(text)) return false;
  const std::u16string wide = Widen(text);
  s.Check(TextOutW(s.dc, x, y, wide.c_str(), static_cast<int>(wide.size())));
  return true;
}

bool Line(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  MoveToEx(s.dc, a, b, nullptr);
  s.Check(LineTo(s.dc, c, d));
  return true;
}

bool Figure(Script& s, Reader& r, std::string_view word)
{
  std::vector<POINT> points;
  if (!r.Points(points)) return false;
  const int n = static_cast<int>(points.size());
  if (word == "polyline") s.Check(Polyline(s.dc, points.data(), n));
  if (word == "polygon") s.Check(Polygon(s.dc, points.data(), n));
  if (word == "bezier") s.Check(PolyBezier(s.dc, points.data(), static_cast<DWORD>(n)));
  return true;
}

bool Rect(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  s.Check(Rectangle(s.dc, a, b, c, d));
  return true;
}

bool EllipseCommand(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  s.Check(::Ellipse(s.dc, a, b, c, d));
  return true;
}

bool PatternBlt(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  s.Check(PatBlt(s.dc, a, b, c - a, d - b, PATCOPY));
  return true;
}

bool FillRectangle(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  const RECT rect{a, b, c, d};
  HBRUSH brush = static_cast<HBRUSH>(SelectObject(s.dc, GetStockObject(NULL_BRUSH)));
  SelectObject(s.dc, brush);
  s.Check(FillRect(s.dc, &rect, brush) != 0);
  return true;
}

bool Clip(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0, c = 0, d = 0;
  if (!FourUnits(r, a, b, c, d)) return false;
  IntersectClipRect(s.dc, a, b, c, d);
  return true;
}

bool MoveTo(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0;
  if (!r.Units(a) || !r.Units(b)) return false;
  MoveToEx(s.dc, a, b, nullptr);
  return true;
}

bool LineToPoint(Script& s, Reader& r, std::string_view)
{
  int a = 0, b = 0;
  if (!r.Units(a) || !r.Units(b)) return false;
  s.Check(LineTo(s.dc, a, b));
  return true;
}

// The path commands: one call on the DC each, no words of their own.
bool PathStep(Script& s, Reader&, std::string_view word)
{
  if (word == "beginpath") s.Check(BeginPath(s.dc));
  if (word == "endpath") s.Check(EndPath(s.dc));
  if (word == "closefigure") s.Check(CloseFigure(s.dc));
  if (word == "strokepath") s.Check(StrokePath(s.dc));
  if (word == "fillpath") s.Check(FillPath(s.dc));
  if (word == "strokeandfillpath") s.Check(StrokeAndFillPath(s.dc));
  if (word == "clippath") s.Check(SelectClipPath(s.dc, RGN_AND));
  return true;
}

bool Save(Script& s, Reader&, std::string_view)
{
  SaveDC(s.dc);
  return true;
}

bool Restore(Script& s, Reader& r, std::string_view)
{
  return RestoreDC(s.dc, -1) || r.Fail("restore without a save");
}

// The commands by their word, in byte order: a line's command is found by halving the table, not by comparing
// it with every word before it (a repeated rectangle was compared with twenty words before it was drawn).
constexpr CommandRow kCommands[] = {
    {"align", [](Script& s, Reader& r, std::string_view) { return s.Align(r); }},
    {"beginpath", PathStep},
    {"bezier", Figure},
    {"bkcolor", BackColour},
    {"bkmode", BackMode},
    {"brush", [](Script& s, Reader& r, std::string_view) { return s.Brush(r); }},
    {"clip", Clip},
    {"clippath", PathStep},
    {"closefigure", PathStep},
    {"ellipse", EllipseCommand},
    {"endpath", PathStep},
    {"escape", [](Script& s, Reader& r, std::string_view) { return s.Escape(r); }},
    {"fillpath", PathStep},
    {"fillrect", FillRectangle},
    {"font", [](Script& s, Reader& r, std::string_view) { return s.Font(r); }},
    {"image", [](Script& s, Reader& r, std::string_view) { return s.Image(r); }},
    {"line", Line},
    {"lineto", LineToPoint},
    {"moveto", MoveTo},
    {"page", PageBreak},
    {"patblt", PatternBlt},
    {"pen", [](Script& s, Reader& r, std::string_view) { return s.Pen(r); }},
    {"polygon", Figure},
    {"polyline", Figure},
    {"rect", Rect},
    {"repeat", [](Script& s, Reader& r, std::string_view) { return s.Repeat(r); }},
    {"restore", Restore},
    {"rop2", Rop2},
    {"save", Save},
    {"strokeandfillpath", PathStep},
    {"strokepath", PathStep},
    {"text", Text},
    {"textcolor", TextColour},
};

constexpr bool SortedWords()
{
  for (std::size_t i = 1; i < std::size(kCommands); ++i) {
    if (!(kCommands[i - 1].word < kCommands[i].word)) return false;
  }
  return true;
}
static_assert(SortedWords(), "the command table is looked up by halving: its words must be sorted and unique");

const CommandRow* FindCommand(std::string_view word)
{
  const auto* end = std::end(kCommands);
  const auto* row = std::lower_bound(std::begin(kCommands), end, word,
                                     [](const CommandRow& c, std::string_view w) { return c.word < w; });
  return row != end && row->word == word ? row : nullptr;
}

// Runs the command whose word stands at r.next - 1 with the words after it; its line may hold nothing more.
bool RunCommand(Script& s, Reader& r, const CommandRow& command)
{
  if (!command.run(s, r, command.word)) return false;
  if (r.More()) return r.Fail(script_Shown(r.tokens[r.next]) + " is one value too many");
  return true;
}

// repeat COLUMNS ROWS DX DY COMMAND...: the command at each cell of a grid, moved by the world transform.
bool Script::Repeat(Reader& r)
{
  int columns = 0, rows = 0, dx = 0, dy = 0;
  if (!r.Integer(columns, 1, kMaxRepeat) || !r.Integer(rows, 1, kMaxRepeat) || !r.Units(dx) || !r.Units(dy)) {
    return false;
  }
  if (static_cast<long>(columns) * rows > kMaxRepeat) return r.Fail("a repeat draws at most 10000 times");
  if (!r.More() || r.tokens[r.next] == "repeat") return r.Fail("repeat needs one command");
  // The command is looked up once; each cell reads its words again.
  const std::string& word = r.tokens[r.next++];
  const CommandRow* command = FindCommand(word);
  if (command == nullptr) return r.Fail(script_Shown(word) + " is not a command");
  XFORM base{};
  GetWorldTransform(dc, &base);
  const size_t words = r.next;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      XFORM moved = base;
      const double x = static_cast<double>(column) * dx;
      const double y = static_cast<double>(row) * dy;
      moved.eDx = static_cast<FLOAT>(base.eDx + x * base.eM11 + y * base.eM21);
      moved.eDy = static_cast<FLOAT>(base.eDy + x * base.eM12 + y * base.eM22);
      SetWorldTransform(dc, &moved);
      r.next = words;
      const bool ok = RunCommand(*this, r, *command);
      SetWorldTransform(dc, &base);
      if (!ok) return false;
    }
  }
  return true;
}

bool Script::Run(Reader& r)
{
  if (!r.More()) return r.Fail("a value is missing");
  const std::string& word = r.tokens[r.next++];
  const CommandRow* command = FindCommand(word);
  if (command == nullptr) return r.Fail(script_Shown(word) + " is not a command");
  return RunCommand(*this, r, *command);
}

}  // namespace

void host_MakePhoto(int width, int height, unsigned seed, std::string& dibBits)
{
  // A sky over hills with a sun and grain: smooth gradients and edges, as a photograph has, and the same
  // pixels for the same seed.
  const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const size_t bytes = row * static_cast<size_t>(height);
  if (dibBits.capacity() < bytes) {
    // A photo's pixels are megabytes touched once: on huge pages where the system lets a process ask for them,
    // the first touch costs a few page faults instead of one for every 4 KB.
    dibBits.reserve(bytes);
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(dibBits.data());
    const std::uintptr_t first = (start + kHuge - 1) / kHuge * kHuge;
    const std::uintptr_t end = (start + dibBits.capacity()) / kHuge * kHuge;
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
  dibBits.resize(bytes);
  std::uint32_t state = seed * 2654435761u + 1;
  const double phase = (seed % 628) / 100.0;
  const double sunX = 0.25 + (seed % 50) / 100.0;
  // What depends on the column alone is worked out once per column: the sines would otherwise cost more than
  // the printing of the photo. The expressions are the same, so the pixels are too.
  std::vector<double> horizons(static_cast<size_t>(width)), ripples(static_cast<size_t>(width)),
      sunColumns(static_cast<size_t>(width)), sunColumnFactors(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double u = static_cast<double>(x) / width;
    horizons[static_cast<size_t>(x)] = 0.55 + 0.08 * std::sin(u * 9 + phase) + 0.04 * std::sin(u * 23 + 2 * phase);
    ripples[static_cast<size_t>(x)] = std::sin(u * 40);
    sunColumns[static_cast<size_t>(x)] = (u - sunX) * (u - sunX);
    sunColumnFactors[static_cast<size_t>(x)] = std::exp(-sunColumns[static_cast<size_t>(x)] * 120);
  }
  // A channel as it is stored: grain added, clamped to 0-255 and cut to a byte. Cutting first and clamping the
  // whole number gives the same byte for every finite value and needs no branch (the channels of the sky
  // straddle 255 at random, which a branch mispredicts).
  auto channel = [](double c) { return static_cast<unsigned char>(std::clamp(static_cast<int>(c), 0, 255)); };
  // The sun's glow exp(-(column + row) * 120) taken as the product of a column's and a row's factor differs
  // from it by a few units in the last place (of the exponent and of the product), which moves a channel's
  // value before the cut by less than 1e-10. Where that value lies further than this from a whole number, the
  // cut gives the same byte for both; only a value at the edge of a step pays for the exponential itself.
  constexpr double kEdge = 1e-9;
  auto clear = [](double c) {
    const double part = c - static_cast<double>(static_cast<int>(c));
    return (part > kEdge) & (part < 1 - kEdge);
  };
  for (int y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    const double sunRow = (v - 0.2) * (v - 0.2);
    const double sunRowFactor = std::exp(-sunRow * 120);
    const double grassRow = std::sin(v * 60);
    const double skyR = 90 + 120 * v, skyG = 140 + 80 * v, skyB = 230 - 40 * v;
    unsigned char* out = reinterpret_cast<unsigned char*>(dibBits.data()) + static_cast<size_t>(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const double grain = static_cast<double>(state % 17) - 8;
      const double horizon = horizons[static_cast<size_t>(x)];
      if (v < horizon) {
        const double glow = sunColumnFactors[static_cast<size_t>(x)] * sunRowFactor;
        double r = skyR + 160 * glow + grain, g = skyG + 140 * glow + grain, b = skyB + 20 * glow + grain;
        if (!(clear(r) & clear(g) & clear(b))) {
          const double sun = std::exp(-(sunColumns[static_cast<size_t>(x)] + sunRow) * 120);
          r = skyR + 160 * sun + grain;
          g = skyG + 140 * sun + grain;
          b = skyB + 20 * sun + grain;
        }
        out[3 * x] = channel(b);
        out[3 * x + 1] = channel(g);
        out[3 * x + 2] = channel(r);
      } else {
        const double depth = (v - horizon) / (1 - horizon + 1e-9);
        out[3 * x] = channel(40 + 20 * depth + grain);
        out[3 * x + 1] = channel(120 - 40 * depth + 15 * grassRow + grain);
        out[3 * x + 2] = channel(60 + 50 * depth + 20 * ripples[static_cast<size_t>(x)] + grain);
      }
    }
    std::fill(out + 3 * static_cast<size_t>(width), out + row, static_cast<unsigned char>(0));
  }
}

bool host_RunScript(HDC dc, const std::string& text, std::string& error, unsigned* refused)
{
  std::istringstream in(text);
  return host_RunScript(dc, in, error, refused);
}

bool host_RunScript(HDC dc, std::istream& in, std::string& error, unsigned* refused)
{
  Script script{dc};
  // Points from the page's top left: the world transform scales tenths of a point to pixels and moves the
  // origin from the printable area's corner to the paper's.
  int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpiX <= 0) dpiX = kFallbackDpi;
  if (dpiY <= 0) dpiY = kFallbackDpi;
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM page{static_cast<FLOAT>(dpiX / (kPointsPerInch * kUnitsPerPoint)), 0, 0,
                   static_cast<FLOAT>(dpiY / (kPointsPerInch * kUnitsPerPoint)),
                   static_cast<FLOAT>(-GetDeviceCaps(dc, PHYSICALOFFSETX)),
                   static_cast<FLOAT>(-GetDeviceCaps(dc, PHYSICALOFFSETY))};
  SetWorldTransform(dc, &page);
  std::string line;
  unsigned number = 0;
  bool ok = true;
  unsigned firstRefused = 0;
  while (ok && std::getline(in, line)) {
    ++number;
    Reader r;
    std::string why;
    const unsigned refusedBefore = script.refused;
    if (!script_Tokenize(line, r.tokens, why)) {
      r.error = why;
      ok = false;
    } else if (!r.tokens.empty()) {
      ok = script.Run(r);
    }
    if (!ok) error = "line " + std::to_string(number) + ": " + r.error;
    if (firstRefused == 0 && script.refused != refusedBefore) firstRefused = number;
  }
  if (ok && in.bad()) {
    // A read that failed is not the script's end: what follows would be lost without a word.
    error = "line " + std::to_string(number + 1) + ": the script cannot be read";
    ok = false;
  }
  // The script went on past a drawing call the driver refused; the first such line is named.
  if (ok && firstRefused != 0) error = "line " + std::to_string(firstRefused) + ": the driver refused the drawing call";
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(DEVICE_DEFAULT_FONT));
  for (HGDIOBJ object : script.owned) DeleteObject(object);
  if (refused != nullptr) *refused = script.refused;
  return ok;
}

namespace {

// A document the graphics module failed at a page or at its end: the file that failed it when one did, else what
// failed; the code the module left is no reason a person can read, and is not shown bare.
void ReportDocumentFailure(DWORD error)
{
  constexpr char kDoing[] = "the script's document did not print";
  char fault[kFaultPathBytes] = {};
  const DWORD code = plat_TakeFirstStoreFault(fault, sizeof fault);
  if (code != 0 && host_ReportStoreFault(kDoing, code, fault)) return;
  if (host_ErrorWords(error) != nullptr) {
    (void)host_ReportFailure(kDoing, error);
    return;
  }
  std::fprintf(stderr, "mirelhost: %s: the printer's graphics module failed it at a page or at its end\n", kDoing);
}

}  // namespace

bool host_PrintScript(const std::u16string& printer, const std::string& file, bool& printed, DWORD* job,
                      const DEVMODEW* devmode, const HostDocumentData* data)
{
  printed = false;
  if (job != nullptr) *job = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the script %s\n", file.c_str());
    return false;
  }
  (void)plat_TakeFirstStoreFault(nullptr, 0);  // a failure of the document's own is told at its end
  HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, devmode);
  if (dc == nullptr) {
    // The graphics module may not draw yet: the rest of the host's output stands. A store it could not read
    // (the spooler's, whose lock file could not be made) is named rather than the code the device answered.
    (void)host_ReportFirstFailure("the printer's graphics module cannot be enabled; the script is not printed",
                                  GetLastError());
    return true;
  }
  // Escapes of the private protocol: the settings record and the send list, as the document events send them.
  constexpr int kSetSettings = 0x5005;
  constexpr int kSetFaxList = 0x5024;
  bool handed = true;
  if (data != nullptr && !data->settings.empty()) {
    handed = ExtEscape(dc, kSetSettings, static_cast<int>(data->settings.size()),
                       reinterpret_cast<const char*>(data->settings.data()), 0, nullptr) > 0;
  }
  DOCINFOW doc{sizeof(DOCINFOW), u"script", nullptr, nullptr, 0};
  const int started = StartDocW(dc, &doc);
  if (job != nullptr && started > 0) *job = static_cast<DWORD>(started);
  if (handed && started > 0 && data != nullptr && !data->faxList.empty()) {
    handed = ExtEscape(dc, kSetFaxList, static_cast<int>(data->faxList.size()), data->faxList.data(), 0, nullptr) > 0;
  }
  if (!handed) {
    std::fprintf(stderr, "mirelhost: the driver refused the document's settings or its fax list\n");
    if (started > 0) AbortDoc(dc);
  }
  bool ok = handed && started > 0 && StartPage(dc) > 0;
  std::string error;
  unsigned refused = 0;
  if (!ok) {
    // A start the driver stopped after a store or file failed (the fax-send sheet's list on a full disk) names
    // that file, not the code of a stop.
    (void)host_ReportFirstFailure("the script's document cannot be started", GetLastError());
  } else if (!host_RunScript(dc, in, error, &refused)) {
    AbortDoc(dc);
    std::fprintf(stderr, "mirelhost: %s: %s\n", file.c_str(), error.c_str());
    // A line that failed on the spooler's file (a full disk) says which file.
    char fault[kFaultPathBytes] = {};
    const DWORD code = plat_TakeFirstStoreFault(fault, sizeof fault);
    if (code != 0) (void)host_ReportStoreFault("the job was dropped", code, fault);
    ok = false;
  } else {
    // After a page that failed the document is abandoned: the spooler drops its job, naming what failed.
    ok = EndPage(dc) > 0;
    if (ok) {
      ok = EndDoc(dc) > 0;
    } else {
      const DWORD pageError = GetLastError();
      AbortDoc(dc);
      SetLastError(pageError);
    }
    if (!ok) ReportDocumentFailure(GetLastError());
    printed = ok;
    // A refused drawing call leaves the page without it: the job stands, the run fails naming the line.
    if (ok && refused != 0) {
      std::fprintf(stderr, "mirelhost: %s: %s (%u refused in all)\n", file.c_str(), error.c_str(), refused);
      ok = false;
    }
  }
  DeleteDC(dc);
  return ok;
}
