// Colour objects from ICC profiles (matrix/curve profiles and scanner lookup tables) and from a white point and
// gamma, their application to pixels, and the grey gain/offset.
#include "render/draw/clr_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "win/files.h"
#include "win/memory.h"

namespace {

// Profile layout.
constexpr DWORD kHeaderBytes = 132;  // the 128-byte header and the tag count
// These are byte positions in the profile header, where LoadProfile compares four-character
// signatures or reads the tag count.
constexpr DWORD kClassOffset = 12;
constexpr DWORD kSpaceOffset = 16;
constexpr DWORD kConnectionOffset = 20;
constexpr DWORD kSignatureOffset = 36;
constexpr DWORD kTagCountOffset = 128;
constexpr DWORD kTagEntryBytes = 12;
constexpr DWORD kCurveHeaderBytes = 12;
// Three 4-byte numbers start at byte 8, which makes 20 bytes the least that ReadTags can decode.
constexpr DWORD kXyzTagBytes = 20;
constexpr DWORD kLut8HeaderBytes = 48;
// Four bytes longer than the 8-bit header: the 16-bit form carries its two table lengths at bytes
// 48 and 50.
constexpr DWORD kLut16HeaderBytes = 52;
constexpr DWORD kLut8TableEntries = 256;

// Fixed point.
constexpr double kFixed16 = 65536.0;
constexpr LONG kTopCorner = 0xFFFF;
// 0x1000 below the top corner. Values above it run from 0xF000 to 0xFFFF, so their low 12 bits are
// the position inside the top cube.
constexpr LONG kClampFloor = 0xEFFF;
constexpr int kMaxCode = 4095;
// One entry for each 16 steps of a 16-bit value, so BuildLut can index with value / 16 and reach
// 4095 at most.
constexpr int kOutputTableEntries = 4096;
constexpr int kLutSteps = kLutNodes - 1;

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Linear XYZ to linear sRGB.
constexpr Matrix3 kXyzToSrgb = {{{3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}}};
// Chromaticities (x, y, z) of the cone primaries the white-point adaptation scales, one per column.
constexpr Matrix3 kConePrimaries = {{{0.7465, -5.9428, 0.1748}, {0.2535, 6.914, 0.0044}, {0, 0.0288, 0.8208}}};
constexpr double kD65x = 0.3127;
constexpr double kD65y = 0.3290;
// The connection-space white that Lab values are relative to.
constexpr Vector3 kD50 = {0.9642, 1.0, 0.8249};

// A row with whiteClamp has a white that the matrix does not turn into neutral output: full input
// through the 5000 row gives a blue of about 0.73. The clamp blends the brightest colours towards
// true white.
struct ToneRow {
  LONG whitePoint;
  Matrix3 rgbToXyz;
  bool whiteClamp;
};
constexpr ToneRow kToneRows[] = {
    {kToneWhite5000, {{{0.4333, 0.3961, 0.1349}, {0.2178, 0.7125, 0.0697}, {0.0147, 0.0911, 0.7236}}}, true},
    {kToneWhite6500, {{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}}, false},
    {kToneWhite9300, {{{0.3918, 0.3208, 0.2368}, {0.2074, 0.7177, 0.0749}, {0.0249, 0.1534, 1.2275}}}, true},
};
// Gamma times ten: code 22 means an exponent of 2.2.
constexpr LONG kToneGammaCodes[] = {10, 14, 18, 22, 26};

DWORD Be32(const BYTE* p) { return DWORD{p[0]} << 24 | DWORD{p[1]} << 16 | DWORD{p[2]} << 8 | p[3]; }
WORD Be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
// The cast to LONG brings in the sign: 0x00018000 is 1.5 and 0xFFFF0000 is -1.
double S15Fixed16(const BYTE* p) { return static_cast<LONG>(Be32(p)) / kFixed16; }
bool TagIs(const BYTE* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

WORD ToWord(double v)
{
  if (!(v > 0)) return 0;  // also NaN
  return v >= 65535 ? 65535 : static_cast<WORD>(v);
}

LONG ToFixed(double v)
{
  const double scaled = v * kFixed16;
  // Limits are tested before the cast, because converting an out-of-range double to an integer is
  // undefined. The negated comparison also catches NaN, which becomes the lowest value.
  if (!(scaled > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  if (scaled >= std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(scaled);
}

// The product applies `b` first and `a` second to a column vector, so chains of calls read from
// right to left.
Matrix3 Multiply(const Matrix3& a, const Matrix3& b)
{
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Vector3 Apply(const Matrix3& m, const Vector3& v)
{
  Vector3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

bool Invert(const Matrix3& m, Matrix3& out)
{
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Only an exact zero is refused. A nearly singular matrix is still divided by, which is one
  // reason Adaptation checks its results for being finite.
  if (det == 0) return false;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cofactor of (j, i), transposed into place.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      // Taking rows and columns cyclically (modulo 3) already gives each cofactor its sign, so no
      // alternating factor is needed.
      out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  }
  return true;
}

// XYZ relative to white `w` to linear sRGB relative to D65: each cone response is scaled by its response to D65
// over its response to w, both taken at Y = 1. False for a white or a response that cannot be divided by.
bool Adaptation(const Vector3& w, Matrix3& out)
{
  Matrix3 inverse{};
  if (!Invert(kConePrimaries, inverse)) return false;
  // Dividing by the sum leaves only the chromaticity, so a white and the same white at twice the
  // brightness give one matrix.
  const double sum = w[0] + w[1] + w[2];
  if (!(std::fabs(sum) > 0)) return false;
  const Vector3 chroma = {w[0] / sum, w[1] / sum, w[2] / sum};
  if (!(std::fabs(chroma[1]) > 0)) return false;
  const Vector3 d65 = {kD65x, kD65y, 1 - kD65x - kD65y};
  Matrix3 scaled = inverse;
  for (int r = 0; r < 3; ++r) {
    // Dividing by y brings the white to Y = 1, as the next response does with its own y; without
    // this the two could not be compared.
    const double toD65 = (inverse[r][0] * d65[0] + inverse[r][1] * d65[1] + inverse[r][2] * d65[2]) / kD65y;
    const double toWhite =
        (inverse[r][0] * chroma[0] + inverse[r][1] * chroma[1] + inverse[r][2] * chroma[2]) / chroma[1];
    if (!(std::fabs(toWhite) > 0) || !std::isfinite(toD65 / toWhite)) return false;
    for (int c = 0; c < 3; ++c) scaled[r][c] *= toD65 / toWhite;
  }
  // From right to left: XYZ to scaled cone responses, back to XYZ, then to linear sRGB.
  out = Multiply(kXyzToSrgb, Multiply(kConePrimaries, scaled));
  for (const auto& row : out)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Stores row by row in 16.16 fixed point, the layout that clr_ApplyColourObject and the white
// corners read.
void StoreMatrix(ColourObject* object, const Matrix3& m)
{
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) object->matrix[r * 3 + c] = ToFixed(m[r][c]);
}

// Tetrahedral interpolation in a unit cube whose corners `at(r, g, b)` (0 or 1 each) hold values, at fractions
// out of `scale`; the answer is the value times `scale`.
template <class Corner>
std::int64_t Tetrahedral(const Corner& at, std::int64_t fr, std::int64_t fg, std::int64_t fb, std::int64_t scale)
{
  const std::int64_t c000 = at(0, 0, 0), c111 = at(1, 1, 1);
  // Each branch handles one order of the fractions and walks from corner 000 to 111, stepping
  // first along the axis with the largest. With scale 16 and fractions 8, 4, 0 the result is 8 x
  // c000 + 4 x c100 + 4 x c110. Equal fractions f use only c000 and c111, and where two branches
  // both fit they give the same value, so the order of the tests does not matter.
  std::int64_t v = c000 * scale;
  if (fr >= fg && fg >= fb) {
    v += fr * (at(1, 0, 0) - c000) + fg * (at(1, 1, 0) - at(1, 0, 0)) + fb * (c111 - at(1, 1, 0));
  } else if (fr >= fb && fb >= fg) {
    v += fr * (at(1, 0, 0) - c000) + fb * (at(1, 0, 1) - at(1, 0, 0)) + fg * (c111 - at(1, 0, 1));
  } else if (fb >= fr && fr >= fg) {
    v += fb * (at(0, 0, 1) - c000) + fr * (at(1, 0, 1) - at(0, 0, 1)) + fg * (c111 - at(1, 0, 1));
  } else if (fg >= fr && fr >= fb) {
    v += fg * (at(0, 1, 0) - c000) + fr * (at(1, 1, 0) - at(0, 1, 0)) + fb * (c111 - at(1, 1, 0));
  } else if (fg >= fb && fb >= fr) {
    v += fg * (at(0, 1, 0) - c000) + fb * (at(0, 1, 1) - at(0, 1, 0)) + fr * (c111 - at(0, 1, 1));
  } else {
    v += fb * (at(0, 0, 1) - c000) + fg * (at(0, 1, 1) - at(0, 0, 1)) + fr * (c111 - at(0, 1, 1));
  }
  return v;
}

// n entries to m (both at least 2): first and last kept, entry k taken at k x (n - 1) / (m - 1), linearly
// interpolated and truncated.
template <class Source>
void Resample(const Source& source, DWORD n, DWORD m, WORD* out)
{
  for (DWORD k = 0; k < m; ++k) {
    // With n = 2 and m = 256, entry 128 gives position 0 and remainder 128, hence a + (b - a) x
    // 128 / 255.
    const std::uint64_t num = static_cast<std::uint64_t>(k) * (n - 1);
    const DWORD i = static_cast<DWORD>(num / (m - 1));
    const std::int64_t rem = static_cast<std::int64_t>(num % (m - 1));
    // Needed at the end as well as for speed: the last entry falls exactly on source n - 1, and
    // reading i + 1 there would pass the table's end.
    if (rem == 0) {
      out[k] = static_cast<WORD>(source(i));
      continue;
    }
    // Signed values, because b - a is negative where the table falls.
    const std::int64_t a = source(i), b = source(i + 1);
    out[k] = static_cast<WORD>((a * (m - 1) + (b - a) * rem) / (m - 1));
  }
}

// A zero-filled global block freed with its owner.
class Block {
 public:
  Block() = default;
  // A copy would free the same block twice, so ownership moves through Swap only.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { Reset(); }
  bool Allocate(std::uint64_t bytes)
  {
    // The old block goes first, so after a failed allocation the object is empty rather than
    // holding earlier data.
    Reset();
    // The count is 64-bit; where SIZE_T is narrower, a cast without this test would allocate too
    // little.
    if (bytes == 0 || bytes > std::numeric_limits<SIZE_T>::max()) return false;
    data_ = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
    size_ = data_ ? bytes : 0;
    return data_ != nullptr;
  }
  void Reset()
  {
    if (data_) GlobalFree(data_);
    data_ = nullptr;
    size_ = 0;
  }
  void Swap(Block& other)
  {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  BYTE* data() const { return data_; }
  std::uint64_t size() const { return size_; }

 private:
  BYTE* data_ = nullptr;
  std::uint64_t size_ = 0;
};

// The profile file, read at offsets; each read loops until the count is complete or the file ends.
class ProfileFile {
 public:
  ~ProfileFile()
  {
    // Reached with an open handle only if Close was not called, since Close resets it.
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  LONG Open(LPCWSTR path)
  {
    handle_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return kIccLoadOpenFailed;
    LARGE_INTEGER size{};
    // Pipes and consoles are refused, as the reads need a fixed size and free positioning. The
    // handle stays open on this path until Close or the destructor.
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileSizeEx(handle_, &size) || size.QuadPart < 0) {
      return kIccLoadOpenFailed;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return kIccLoadOk;
  }
  std::uint64_t size() const { return size_; }
  // True when all `count` bytes at `offset` were read.
  bool ReadAt(std::uint64_t offset, BYTE* out, std::uint64_t count)
  {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return false;
    std::uint64_t got = 0;
    while (got < count) {
      // ReadFile takes a 32-bit count, so a request is cut to 1 GiB and the loop asks again for
      // the rest.
      const DWORD ask = static_cast<DWORD>(std::min<std::uint64_t>(count - got, 1u << 30));
      DWORD read = 0;
      // A successful read of 0 bytes means the file has ended; without this test the loop would
      // not finish.
      if (!ReadFile(handle_, out + got, ask, &read, nullptr) || read == 0) return false;
      got += read;
    }
    return true;
  }
  // Closes the file: false when closing failed.
  bool Close()
  {
    const BOOL ok = CloseHandle(handle_);
    // Reset even when closing failed, so the destructor does not close the same handle again.
    handle_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
};

// A profile's lookup-table tag, checked against its own size.
struct LutTag {
  Block data;
  bool wide = false;  // entries of 16 bits ("mft2") rather than 8
  DWORD grid = 0;
  DWORD inEntries = 0;
  DWORD outEntries = 0;
  std::uint64_t inTables = 0;  // byte offsets within the tag
  std::uint64_t gridTable = 0;
  std::uint64_t outTables = 0;

  DWORD EntryBytes() const { return wide ? 2 : 1; }
  // An entry scaled to 16 bits.
  std::int64_t At(std::uint64_t offset) const
  {
    const BYTE* p = data.data() + offset;
    // An 8-bit entry of 255 becomes 65280, not 65535. LabToXyz counts on this scale, where 65280
    // stands for L = 100.
    return wide ? Be16(p) : std::int64_t{*p} * 256;
  }
  std::int64_t In(int channel, DWORD i) const
  {
    // The tables of the three channels lie one after another, each with inEntries values.
    return At(inTables + (static_cast<std::uint64_t>(channel) * inEntries + i) * EntryBytes());
  }
  std::int64_t Out(int channel, DWORD i) const
  {
    return At(outTables + (static_cast<std::uint64_t>(channel) * outEntries + i) * EntryBytes());
  }
  std::int64_t Grid(DWORD r, DWORD g, DWORD b, int channel) const
  {
    // The first input varies slowest and the third fastest; the three outputs of a node are
    // adjacent.
    const std::uint64_t node = (std::uint64_t{r} * grid + g) * grid + b;
    return At(gridTable + (node * 3 + channel) * EntryBytes());
  }
};

// Reads the layout of a "mft1" or "mft2" tag; false when it is not one of three inputs and outputs, a grid or
// table below 2 entries, or tables that run past the tag.
bool ParseLut(LutTag& lut)
{
  const BYTE* p = lut.data.data();
  const std::uint64_t size = lut.data.size();
  // The header fields are read only after this size test; the 16-bit form tests again for its
  // longer header.
  if (size < kLut8HeaderBytes) return false;
  if (TagIs(p, "mft1")) {
    lut.wide = false;
    lut.inEntries = lut.outEntries = kLut8TableEntries;
    lut.inTables = kLut8HeaderBytes;
  } else {
    if (size < kLut16HeaderBytes) return false;
    // Any type other than "mft1" is taken as the 16-bit form, so the caller must have asked
    // IsLutType first.
    lut.wide = true;
    lut.inEntries = Be16(p + 48);
    lut.outEntries = Be16(p + 50);
    lut.inTables = kLut16HeaderBytes;
  }
  lut.grid = p[10];
  // Two entries are the minimum because interpolation reads a neighbour and Resample divides table
  // positions by length - 1.
  if (p[8] != 3 || p[9] != 3 || lut.grid < 2 || lut.inEntries < 2 || lut.outEntries < 2) return false;
  // Every term is below 2^32, so the sums cannot wrap in 64 bits.
  const std::uint64_t entry = lut.EntryBytes();
  const std::uint64_t nodes = std::uint64_t{lut.grid} * lut.grid * lut.grid;
  lut.gridTable = lut.inTables + 3 * entry * lut.inEntries;
  lut.outTables = lut.gridTable + nodes * 3 * entry;
  // Input tables, grid and output tables follow each other and must end within the tag. An 8-bit
  // tag with a grid of 2 needs 48 + 768 + 24 + 768 = 1608 bytes.
  return lut.outTables + 3 * entry * lut.outEntries <= size;
}

bool IsLutType(const BYTE* p) { return TagIs(p, "mft1") || TagIs(p, "mft2"); }

// A "curv" tag into one curve; false when it is another type or its entries run past the tag.
bool DecodeCurve(const BYTE* p, std::uint64_t size, WORD* curve)
{
  if (size < kCurveHeaderBytes || !TagIs(p, "curv")) return false;
  const DWORD n = Be32(p + 8);
  // Computed in 64 bits, since twice a large entry count would wrap in 32 and pass the test.
  if (kCurveHeaderBytes + 2 * std::uint64_t{n} > size) return false;
  const BYTE* entries = p + kCurveHeaderBytes;
  if (n == 0) {
    // No entries means a straight line; 257 takes 255 exactly to 65535.
    for (int i = 0; i < kCurveEntries; ++i) curve[i] = static_cast<WORD>(i * 257);
  } else if (n == 1) {
    // A single entry is a gamma with 8 fraction bits: 0x0200 is an exponent of 2.
    const double gamma = Be16(entries) / 256.0;
    for (int i = 0; i < kCurveEntries; ++i) {
      const double v = std::clamp(std::pow(i / 255.0, gamma), 0.0, 1.0);
      curve[i] = static_cast<WORD>(65535 * v);
    }
  } else {
    Resample([&](DWORD i) { return std::int64_t{Be16(entries + 2 * i)}; }, n, kCurveEntries, curve);
  }
  return true;
}

// Lab (from three 16-bit table outputs) to XYZ relative to the D50 connection white.
Vector3 LabToXyz(std::int64_t u1, std::int64_t u2, std::int64_t u3)
{
  // The scales put 65280 at L = 100 and 32768 at a = b = 0. Those three inputs give l = 100 and ly
  // = lx = lz = 1, which is the D50 white itself.
  const double l = u1 / 652.8, a = u2 / 256.0 - 128, b = u3 / 256.0 - 128;
  const double ly = (l + 16) / 116, lx = ly + a / 500, lz = ly - b / 200;
  // Undoes the Lab curve: a cube above the threshold, a straight line near black.
  auto f = [](double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116) / 7.787; };
  return {f(lx) * kD50[0], (l >= 8 ? ly * ly * ly : l / 903.29) * kD50[1], f(lz) * kD50[2]};
}

// Fills the object's curves and lookup table from a scanner profile's table.
LONG BuildLut(ColourObject* object, const LutTag& lut, bool labConnection, const Vector3& white)
{
  Matrix3 adapt{};
  if (!Adaptation(white, adapt)) return kIccLoadUnusable;
  for (int c = 0; c < 3; ++c) {
    // The profile's input tables become the object's curves, so a pixel byte later looks up its
    // value directly.
    Resample([&](DWORD i) { return lut.In(c, i); }, lut.inEntries, kCurveEntries, object->curves[c]);
  }
  Block outputBlock;
  if (!outputBlock.Allocate(3 * kOutputTableEntries * sizeof(WORD))) return kIccLoadNoMemory;
  auto* output = reinterpret_cast<WORD(*)[kOutputTableEntries]>(outputBlock.data());
  for (int c = 0; c < 3; ++c) {
    Resample([&](DWORD i) { return lut.Out(c, i); }, lut.outEntries, kOutputTableEntries, output[c]);
  }
  // Allocated last: no return lies between here and the hand-over to the object, so the block
  // needs no clean-up of its own.
  auto* table = static_cast<WORD*>(GlobalAlloc(GPTR, kLutBytes));
  if (!table) return kIccLoadNoMemory;

  const DWORD last = lut.grid - 1;
  for (int r = 0; r < kLutNodes; ++r) {
    for (int g = 0; g < kLutNodes; ++g) {
      for (int b = 0; b < kLutNodes; ++b) {
        // The node's position on the profile's grid, as a base point and a fraction out of 16.
        DWORD base[3];
        std::int64_t frac[3];
        const int node[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
          // Scales node 0-16 onto the profile's grid. With 9 grid points, node 5 gives 5 x 8 = 40,
          // so base 2 and fraction 8 of 16.
          const DWORD pos = static_cast<DWORD>(node[k]) * last;
          base[k] = pos / kLutSteps;
          frac[k] = pos % kLutSteps;
          // The top node would start a cell beyond the grid. It is expressed as the end of the
          // last cell instead, so base + 1 stays a valid point.
          if (base[k] == last) {
            base[k] = last - 1;
            frac[k] = kLutSteps;
          }
        }
        std::int64_t u[3];
        for (int ch = 0; ch < 3; ++ch) {
          auto at = [&](int dr, int dg, int db) { return lut.Grid(base[0] + dr, base[1] + dg, base[2] + db, ch); };
          const std::int64_t v = Tetrahedral(at, frac[0], frac[1], frac[2], kLutSteps);
          // Adding half the divisor rounds to nearest before the 16-bit value picks an output
          // table entry.
          const std::int64_t rounded = std::clamp<std::int64_t>((v + kLutSteps / 2) / kLutSteps, 0, 65535);
          u[ch] = output[ch][rounded / 16];
        }
        Vector3 xyz =
            labConnection ? LabToXyz(u[0], u[1], u[2]) : Vector3{u[0] / 32768.0, u[1] / 32768.0, u[2] / 32768.0};
        // Table results are relative to D50, while `adapt` expects XYZ relative to the media
        // white. Y needs no division because D50 has Y = 1.
        xyz[0] *= white[0] / kD50[0];
        xyz[1] *= white[1];
        xyz[2] *= white[2] / kD50[2];
        const Vector3 rgb = Apply(adapt, xyz);
        WORD* out = table + 3 * ((static_cast<DWORD>(r) * kLutNodes + g) * kLutNodes + b);
        // ToWord cuts colours outside sRGB: a negative component becomes 0, one above 1 becomes
        // 65535.
        for (int k = 0; k < 3; ++k) out[k] = ToWord(rgb[k] * 65535);
      }
    }
  }
  // The object owns the table from here; clr_ReleaseColourObject frees it.
  object->lut = table;
  return kIccLoadOk;
}

// Only a local drive path ("C:\..."), so that a name taken from a document's settings cannot reach a network
// share or a device.
bool IsLocalPath(LPCWSTR path)
{
  auto isSeparator = [](WCHAR c) { return c == u'\\' || c == u'/'; };
  auto isLetter = [](WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // The tests run left to right and stop at the first mismatch, so a string shorter than three
  // characters is not read beyond its terminator.
  return path && isLetter(path[0]) && path[1] == u':' && isSeparator(path[2]);
}

// What ReadTags found. The flags, not the values, say whether a tag was present, as a zero vector
// could also have been read from the file.
struct ProfileTags {
  bool curve[3] = {false, false, false};
  bool primary[3] = {false, false, false};
  Vector3 primaries[3] = {};  // rXYZ, gXYZ, bXYZ
  bool hasWhite = false;
  Vector3 white = {};
  bool hasLut = false;
};

// Reads the used tags of the table into the object and `tags`.
LONG ReadTags(ProfileFile& file, const BYTE* table, DWORD count, ColourObject* object, ProfileTags& tags, LutTag& lut)
{
  static constexpr const char* kCurveTags[] = {"rTRC", "gTRC", "bTRC"};
  static constexpr const char* kPrimaryTags[] = {"rXYZ", "gXYZ", "bXYZ"};
  for (DWORD t = 0; t < count; ++t) {
    const BYTE* entry = table + std::uint64_t{t} * kTagEntryBytes;
    int curve = -1, primary = -1;
    for (int c = 0; c < 3; ++c) {
      if (TagIs(entry, kCurveTags[c])) curve = c;
      if (TagIs(entry, kPrimaryTags[c])) primary = c;
    }
    const bool white = TagIs(entry, "wtpt");
    const bool a2b0 = TagIs(entry, "A2B0");
    // Unused tags are skipped before their offset and size are looked at, so damage in them does
    // not reject the profile.
    if (curve < 0 && primary < 0 && !white && !a2b0) continue;

    // Both are 32-bit in the file; held in 64 bits, their sum cannot wrap past the size check.
    const std::uint64_t offset = Be32(entry + 4), size = Be32(entry + 8);
    if (offset + size > file.size()) return kIccLoadUnusable;
    Block data;
    if (size == 0) return kIccLoadUnusable;
    if (!data.Allocate(size)) return kIccLoadNoMemory;
    if (!file.ReadAt(offset, data.data(), size)) return kIccLoadShortRead;
    const BYTE* p = data.data();

    if (curve >= 0) {
      if (!DecodeCurve(p, size, object->curves[curve])) continue;  // not a curve: as if missing
      tags.curve[curve] = true;
    } else if (primary >= 0 || white) {
      if (size < kXyzTagBytes) return kIccLoadUnusable;
      const Vector3 v = {S15Fixed16(p + 8), S15Fixed16(p + 12), S15Fixed16(p + 16)};
      if (white) {
        // If a tag occurs twice, the later one replaces the earlier.
        tags.white = v;
        tags.hasWhite = true;
      } else {
        tags.primaries[primary] = v;
        tags.primary[primary] = true;
      }
    } else if (size >= 4 && IsLutType(p)) {
      // Hands the block to `lut`, which outlives this loop pass; `data` would free it at the end
      // of the pass. A table of a type other than the two known ones is passed over, leaving the
      // matrix tags to decide.
      lut.data.Swap(data);
      if (!ParseLut(lut)) return kIccLoadUnusable;
      tags.hasLut = true;
    }
  }
  return kIccLoadOk;
}

LONG BuildMatrix(ColourObject* object, const ProfileTags& tags)
{
  Matrix3 p{};
  for (int i = 0; i < 3; ++i) {
    // Each primary becomes a column, so the matrix turns linear RGB into XYZ.
    for (int j = 0; j < 3; ++j) p[i][j] = tags.primaries[j][i];
    // Scale each row so that the primaries together give the media white.
    const double sum = p[i][0] + p[i][1] + p[i][2];
    if (!(std::fabs(sum) > 0)) return kIccLoadUnusable;
    // After scaling, each row adds up to the white's component, so full red, green and blue
    // together give exactly the media white. A row sum of 0 cannot be scaled and was refused
    // above.
    for (int j = 0; j < 3; ++j) p[i][j] *= tags.white[i] / sum;
  }
  Matrix3 adapt{};
  if (!Adaptation(tags.white, adapt)) return kIccLoadUnusable;
  // Joins both steps, so a pixel needs a single matrix from linear device RGB to linear sRGB.
  StoreMatrix(object, Multiply(adapt, p));
  object->mode = kColourObjectMatrix;
  return kIccLoadOk;
}

LONG LoadProfile(ColourObject* object, ProfileFile& file)
{
  BYTE header[kHeaderBytes];
  if (file.size() < kHeaderBytes || !file.ReadAt(0, header, kHeaderBytes)) return kIccLoadShortRead;
  if (!TagIs(header + kSignatureOffset, "acsp") && !TagIs(header + kSignatureOffset, "nicc")) {
    return kIccLoadNotProfile;
  }
  if (!TagIs(header + kSpaceOffset, "RGB ")) return kIccLoadWrongSpace;
  const bool xyz = TagIs(header + kConnectionOffset, "XYZ ");
  const bool lab = TagIs(header + kConnectionOffset, "Lab ");
  if (!xyz && !lab) return kIccLoadWrongSpace;
  const bool monitor = TagIs(header + kClassOffset, "mntr");
  const bool scanner = TagIs(header + kClassOffset, "scnr");
  // A monitor profile must connect through XYZ; a scanner profile may use XYZ or Lab.
  if ((monitor && !xyz) || (!monitor && !scanner)) return kIccLoadUnusable;

  const DWORD count = Be32(header + kTagCountOffset);
  const std::uint64_t tableBytes = std::uint64_t{count} * kTagEntryBytes;
  // Bounds the tag count by the file's real size before memory is allocated for it.
  if (kHeaderBytes + tableBytes > file.size()) return kIccLoadUnusable;
  Block table;
  ProfileTags tags;
  LutTag lut;
  // Block refuses 0 bytes, so an empty tag table must not reach Allocate; it then ends as unusable
  // for want of tags.
  if (count != 0) {
    if (!table.Allocate(tableBytes)) return kIccLoadNoMemory;
    if (!file.ReadAt(kHeaderBytes, table.data(), tableBytes)) return kIccLoadShortRead;
    if (const LONG r = ReadTags(file, table.data(), count, object, tags, lut); r != kIccLoadOk) return r;
  }

  // The table takes precedence, but only for scanners with a white point. If building it fails,
  // the matrix tags are not tried.
  if (tags.hasLut && tags.hasWhite && scanner) {
    const LONG r = BuildLut(object, lut, lab, tags.white);
    if (r == kIccLoadOk) object->mode = kColourObjectTable;
    return r;
  }
  const bool complete = tags.hasWhite &&
                        std::all_of(std::begin(tags.curve), std::end(tags.curve), [](bool b) { return b; }) &&
                        std::all_of(std::begin(tags.primary), std::end(tags.primary), [](bool b) { return b; });
  return complete ? BuildMatrix(object, tags) : kIccLoadUnusable;
}

}  // namespace

const BYTE* clr_GetEncodeTable()
{
  // Built on the first call and shared afterwards, so the returned pointer stays valid and must
  // not be freed.
  static const auto table = [] {
    std::array<BYTE, kEncodeEntries> t{};
    for (DWORD i = 0; i < kEncodeEntries; ++i) {
      const double x = i / 4095.0;
      // The sRGB curve, straight near black and a power above. Code 1 gives 255 x 12.92 / 4095 =
      // 0.80, which rounds to 1.
      const double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
      t[i] = static_cast<BYTE>(std::clamp(std::lround(255 * s), 0L, 255L));
    }
    return t;
  }();
  return table.data();
}

LONG clr_LoadIccProfile(ColourObject* object, LPCWSTR path)
{
  if (!object) return kIccLoadOpenFailed;
  // Reads object->lut, so the object must be initialised before its first load: a stray pointer
  // there would be freed. Whatever it held is gone even if this load fails.
  clr_ReleaseColourObject(object);
  if (!IsLocalPath(path)) return kIccLoadOpenFailed;
  ProfileFile file;
  LONG result = file.Open(path);
  if (result == kIccLoadOk) result = LoadProfile(object, file);
  // A close error is reported only when nothing failed earlier, so the first error is the one
  // returned.
  if (!file.Close() && result == kIccLoadOk) result = kIccLoadCloseFailed;
  // A close failure can follow a finished load, so this may also drop a complete table and reset
  // the mode.
  if (result != kIccLoadOk) clr_ReleaseColourObject(object);
  return result;
}

LONG clr_BuildToneObject(ColourObject* object, LONG whitePoint, LONG gammaCode)
{
  if (!object) return -1;
  // Comes before the arguments are checked, so unknown codes leave the object unusable rather than
  // with its former content.
  clr_ReleaseColourObject(object);
  const ToneRow* row = nullptr;
  for (const ToneRow& r : kToneRows)
    if (r.whitePoint == whitePoint) row = &r;
  if (!row ||
      std::find(std::begin(kToneGammaCodes), std::end(kToneGammaCodes), gammaCode) == std::end(kToneGammaCodes)) {
    return -1;
  }
  StoreMatrix(object, Multiply(kXyzToSrgb, row->rgbToXyz));
  for (int i = 0; i < kCurveEntries; ++i) {
    const WORD v = static_cast<WORD>(std::lround(65535 * std::pow(i / 255.0, gammaCode / 10.0)));
    for (auto& curve : object->curves) curve[i] = v;
  }
  if (row->whiteClamp) {
    // The outputs at the corners of the top cube; the top corner itself is fixed at white.
    for (int corner = 0; corner < kWhiteCorners; ++corner) {
      // The corner number's bits choose the inputs: 4 for red, 2 for green, 1 for blue. Corner 5
      // has red and blue at the top and green at the floor.
      const LONG in[3] = {corner & 4 ? kTopCorner : kClampFloor, corner & 2 ? kTopCorner : kClampFloor,
                          corner & 1 ? kTopCorner : kClampFloor};
      for (int r = 0; r < 3; ++r) {
        std::int64_t sum = 0;
        for (int k = 0; k < 3; ++k) sum += std::int64_t{object->matrix[r * 3 + k]} * in[k];
        // The shift removes the 16 fraction bits of the matrix, leaving a 16-bit output that is
        // cut to its range.
        object->whiteCorners[corner * 3 + r] = static_cast<LONG>(std::clamp<std::int64_t>(sum >> 16, 0, 0xFFFF));
      }
    }
    object->whiteClamp = 1;
  }
  object->mode = kColourObjectMatrix;
  return 0;
}

void clr_ApplyColourObject(const ColourObject* object, const BYTE* pixels, BYTE* out, size_t count)
{
  if (!pixels || !out) return;
  if (!object || (object->mode != kColourObjectMatrix && !(object->mode == kColourObjectTable && object->lut))) {
    // An unusable object passes the pixels through unchanged; memmove allows the two buffers to
    // overlap.
    if (out != pixels) std::memmove(out, pixels, count * 3);
    return;
  }
  // What stays the same for every pixel is taken out of the object once: the pixel stores may alias it.
  const BYTE* encode = clr_GetEncodeTable();
  const WORD* red = object->curves[0];
  const WORD* green = object->curves[1];
  const WORD* blue = object->curves[2];
  const WORD* lut = object->lut;
  const bool table = object->mode == kColourObjectTable;
  const bool whiteClamp = !table && object->whiteClamp;
  std::int64_t matrix[9];
  // Leaves 14 fraction bits. With the shift by 18 below, 65535 x 16384 comes to 4095, the top
  // index of the encode table.
  for (int k = 0; k < 9; ++k) matrix[k] = object->matrix[k] >> 2;
  LONG corners[kWhiteCorners * 3];
  std::memcpy(corners, object->whiteCorners, sizeof corners);
  for (size_t i = 0; i < count; ++i) {
    const BYTE* p = pixels + 3 * i;
    // Pixels are stored blue, green, red, while curves and matrix count from red; the stores below
    // swap back in the same way.
    const std::int64_t v[3] = {red[p[2]], green[p[1]], blue[p[0]]};
    std::int64_t result[3];
    if (table) {
      // The top 4 bits choose the cell (0-15) and the low 12 bits the place in it, so the far
      // corner reaches node 16 at most.
      const std::int64_t node[3] = {v[0] >> 12, v[1] >> 12, v[2] >> 12};
      for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int dr, int dg, int db) {
          const std::int64_t n = ((node[0] + dr) * kLutNodes + node[1] + dg) * kLutNodes + node[2] + db;
          return std::int64_t{lut[n * 3 + ch]};
        };
        result[ch] = Tetrahedral(at, v[0] & 0xFFF, v[1] & 0xFFF, v[2] & 0xFFF, 4096) >> 16;
      }
    } else if (whiteClamp && v[0] > kClampFloor && v[1] > kClampFloor && v[2] > kClampFloor) {
      for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int dr, int dg, int db) {
          const int corner = dr * 4 + dg * 2 + db;
          // Corner 7 has no stored outputs; it is true white, towards which the cube blends.
          return corner == kWhiteCorners ? std::int64_t{kTopCorner} : std::int64_t{corners[corner * 3 + ch]};
        };
        // The factor 4096 and the shift by 16 turn 16-bit corner values into 12-bit codes: 65535 x
        // 4096 >> 16 = 4095.
        result[ch] = Tetrahedral(at, v[0] & 0xFFF, v[1] & 0xFFF, v[2] & 0xFFF, 4096) >> 16;
      }
    } else {
      for (int r = 0; r < 3; ++r) {
        result[r] = (matrix[r * 3] * v[0] + matrix[r * 3 + 1] * v[1] + matrix[r * 3 + 2] * v[2]) >> 18;
      }
    }
    // All three input bytes were read before this, so `out` may be the same buffer as `pixels`.
    BYTE* o = out + 3 * i;
    // The matrix can give negative or too large results for colours outside sRGB; the clamp keeps
    // the index within the table.
    o[2] = encode[std::clamp<std::int64_t>(result[0], 0, kMaxCode)];
    o[1] = encode[std::clamp<std::int64_t>(result[1], 0, kMaxCode)];
    o[0] = encode[std::clamp<std::int64_t>(result[2], 0, kMaxCode)];
  }
}

void clr_ReleaseColourObject(ColourObject* object)
{
  if (!object) return;
  // Frees the table but not the object itself. With the pointer cleared and the mode unusable, a
  // repeated call frees nothing and clr_ApplyColourObject only copies.
  if (object->lut) GlobalFree(object->lut);
  object->lut = nullptr;
  object->mode = kColourObjectUnusable;
  object->whiteClamp = 0;
}

LONG clr_BuildGreyGain(GreyGain* out, SHORT brightness, SHORT contrast)
{
  if (!out) return -1;
  const double b = std::clamp<SHORT>(brightness, -100, 100);
  const double c = std::clamp<SHORT>(contrast, -100, 100);
  // Contrast 100 gives a gain of 1.3, contrast -100 a gain of 0.7.
  const double gain = 1 + c * 0.003;
  out->gain = static_cast<LONG>(gain * kFixed16);
  // The second term holds white in place: at gain 1.3 it is -76.5, and 255 x 1.3 - 76.5 = 255, so
  // contrast moves the darker values. Full brightness adds 50.
  out->offset = static_cast<LONG>((b * 0.5 + (1 - gain) * 255) * kFixed16);
  return 0;
}

void clr_ApplyGreyGain(const GreyGain* gain, const BYTE* bytes, BYTE* out, size_t count)
{
  if (!bytes || !out) return;
  if (!gain) {
    // Without a gain the bytes are copied, unless source and target are the same buffer.
    if (out != bytes) std::memmove(out, bytes, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    // The byte is widened to 16 bits and the gain cut to 14 fraction bits, so the shift by 22
    // returns to 8 bits: at gain 1, 128 x 257 x 16384 >> 22 = 128. The sum can leave 0-255, hence
    // the clamp.
    const std::int64_t v = (gain->offset >> 16) + ((std::int64_t{bytes[i]} * 257 * (gain->gain >> 2)) >> 22);
    out[i] = static_cast<BYTE>(std::clamp<std::int64_t>(v, 0, 255));
  }
}
