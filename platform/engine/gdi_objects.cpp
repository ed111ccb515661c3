// In-memory GDI objects: display, memory and window DCs, bitmaps and DIB sections, icons and palettes.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_raster.h"
#include "win/resource.h"
#include "gdi_print_hooks.h"

namespace {

// The display the layer pretends to drive.
constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 768;
constexpr int kDisplayDpi = 96;
constexpr int kDisplayBits = 32;
// The millimetre sizes follow from the pixels and the dpi: 1024 / 96 x 25.4 is 270.9 and 768 / 96
// x 25.4 is 203.2, both cut to whole numbers. Change them together.
constexpr int kDisplayWidthMm = 270;
constexpr int kDisplayHeightMm = 203;
constexpr int kDriverVersion = 0x4000;
constexpr int kDefaultPaletteEntries = 20;
constexpr LONG kMaxDimension = 0x8000;  // keeps rows x height far inside 32 bits

enum class Kind { DisplayDc, MemoryDc, WindowDc, Bitmap, Palette, Icon };

// Base of everything in the handle table. The table destroys objects through this type, so the
// destructor has to be virtual. The kind is fixed at construction and is what the lookups test
// before they cast down.
struct GdiObject {
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  const Kind kind;
};

// How the pixels of a bitmap are laid out.
struct PixelLayout {
  LONG width = 0;
  LONG height = 0;  // always positive
  WORD bitCount = 0;
  LONG rowBytes = 0;
  // True when the row stored first is the bottom one of the image. RowOf turns a row counted from
  // the top into a storage row.
  bool bottomUp = false;
  const RGBQUAD* table = nullptr;  // for 1, 4 and 8 bits
  size_t tableSize = 0;
};

// A device-dependent bitmap or a DIB section, with its own pixel storage. The storage is sized
// once at creation and not resized later, which keeps the pixel pointers given out by
// CreateDIBSection and GetObjectW valid until the bitmap is erased.
struct Bitmap : GdiObject {
  Bitmap() : GdiObject(Kind::Bitmap) {}
  LONG width = 0;
  LONG height = 0;
  WORD bitCount = 0;
  LONG rowBytes = 0;
  bool dibSection = false;
  bool bottomUp = false;
  bool stock = false;
  BITMAPINFOHEADER header{};  // DIB sections
  std::vector<RGBQUAD> table;
  std::vector<BYTE> bits;
  // The memory DC that holds the bitmap, or null. While set, it blocks deletion and selection into
  // a second DC. It stays null for the stock bitmap, which many DCs share.
  GdiObject* selectedInto = nullptr;
  int windowUses = 0;  // window DCs drawing on it

  // The result borrows the colour table's storage, so it is good only while the bitmap lives and
  // its table is not replaced.
  PixelLayout Layout() const
  {
    return PixelLayout{width, height, bitCount, rowBytes, bottomUp, table.data(), table.size()};
  }
};

struct Palette : GdiObject {
  Palette() : GdiObject(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
  bool stock = false;
  // How many DCs hold the palette now. DeleteObject refuses while this is above zero, so code that
  // changes a DC's palette has to adjust the count on both the old and the new one.
  int selections = 0;
};

// A display DC has no bitmap, so functions that need pixels fail on it. A memory DC starts on the
// stock bitmap, and a window DC borrows a backing bitmap that counts it in windowUses.
struct Dc : GdiObject {
  explicit Dc(Kind k) : GdiObject(k) {}
  Bitmap* bitmap = nullptr;   // memory DCs; a window DC's backing
  Palette* palette = nullptr;
  // Window DCs: the device origin in the backing bitmap and the part of it the DC draws on.
  POINT origin{0, 0};
  RECT visible{0, 0, 0, 0};
};

// It has no destructor that frees its bitmaps, so FreeIcon must run before an icon is destroyed or
// they leak.
struct Icon : GdiObject {
  Icon() : GdiObject(Kind::Icon) {}
  Bitmap* mask = nullptr;   // owned, never in the handle table
  Bitmap* colour = nullptr; // owned, never in the handle table; null for a monochrome icon
};

// Guards the handle table and the state of the objects in it. The mutex is not recursive: code
// that holds it must not call a function that locks it again, which is why several functions below
// end an inner scope before they call on.
std::mutex g_lock;
const GdiPrinterHooks* g_printer = nullptr;
// GetDC reads this without g_lock, hence the atomic.
std::atomic<PLAT_WINDOW_DC_PROVIDER> g_windowDcs{nullptr};
// Each object is stored under its own address, and that address is the handle. A handle from a
// caller is only compared as a key until the table is known to hold it, so a foreign value is not
// dereferenced.
std::unordered_map<const void*, std::unique_ptr<GdiObject>> g_objects;

// Returns null for an unknown handle and also for an object of another kind, so the cast is
// reached only when the kind matches. The caller passes a T and a kind that belong together, and
// holds g_lock.
template <typename T>
T* Find(const void* handle, Kind kind)
{
  auto it = g_objects.find(handle);
  if (it == g_objects.end() || it->second->kind != kind) return nullptr;
  return static_cast<T*>(it->second.get());
}

GdiObject* FindAny(const void* handle)
{
  auto it = g_objects.find(handle);
  return it == g_objects.end() ? nullptr : it->second.get();
}

template <typename T>
T* Add(std::unique_ptr<T> object)
{
  // Taken before the move empties the smart pointer; it serves as both key and handle.
  T* raw = object.get();
  g_objects.emplace(raw, std::move(object));
  return raw;
}

Dc* FindDc(const void* handle)
{
  GdiObject* o = FindAny(handle);
  if (o == nullptr || (o->kind != Kind::DisplayDc && o->kind != Kind::MemoryDc && o->kind != Kind::WindowDc)) {
    return nullptr;
  }
  return static_cast<Dc*>(o);
}

bool ValidBitCount(UINT bits)
{
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Bytes of one row padded to `align` bytes; 0 when the row would be absurdly long.
LONG RowBytes(LONG width, UINT bits, LONG align)
{
  // Worked out in 64 bits, so width times bits cannot overflow. Three 24-bit pixels need 9 bytes,
  // which become 10 with an align of 2 and 12 with an align of 4.
  const std::int64_t raw = (static_cast<std::int64_t>(width) * bits + 7) / 8;
  const std::int64_t padded = (raw + align - 1) / align * align;
  return padded > INT32_MAX ? 0 : static_cast<LONG>(padded);
}

// The stock palette: the 20 reserved colours of a palette display.
Palette* StockPalette()
{
  static constexpr BYTE kColours[kDefaultPaletteEntries][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  // Built on first use and added to the table, so lookups find it like a palette made by
  // CreatePalette. The caller must hold g_lock, because Add changes the table.
  static Palette* stock = [] {
    auto p = std::make_unique<Palette>();
    p->stock = true;
    for (const auto& c : kColours) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    return Add(std::move(p));
  }();
  return stock;
}

// A table of 2^bits entries for palette bitmaps that get none: black and white, the 16 VGA colours, a grey ramp.
std::vector<RGBQUAD> DefaultTable(WORD bits)
{
  std::vector<RGBQUAD> table;
  if (bits == 1) {
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bits == 4) {
    static constexpr BYTE kVga[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                         {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                         {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                         {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The constants are in red, green, blue order while RGBQUAD starts with blue, so the two ends
    // are swapped.
    for (const auto& c : kVga) table.push_back(RGBQUAD{c[2], c[1], c[0], 0});
  } else if (bits == 8) {
    for (int i = 0; i < 256; ++i) table.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
  }
  return table;
}

// Makes a zero-filled bitmap with the default colour table and adds it to the handle table, so the
// caller must hold g_lock. Device-dependent bitmaps pass an align of 2 and DIB sections 4. Null
// stands for a bad size, a bad depth or no memory for the pixels; the caller sets the error code.
Bitmap* NewBitmap(LONG width, LONG height, WORD bitCount, LONG align)
{
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || !ValidBitCount(bitCount)) {
    return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bitCount = bitCount;
  b->rowBytes = RowBytes(width, bitCount, align);
  if (b->rowBytes == 0) return nullptr;
  b->table = DefaultTable(bitCount);
  try {
    b->bits.assign(static_cast<size_t>(b->rowBytes) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return Add(std::move(b));
}

// The stock 1 x 1 monochrome bitmap every memory DC starts with.
Bitmap* StockBitmap()
{
  static Bitmap* stock = [] {
    Bitmap* b = NewBitmap(1, 1, 1, 2);
    // The flag makes DeleteObject leave the bitmap alone and keeps selectedInto out of use, so
    // that any number of memory DCs can hold it at once.
    b->stock = true;
    return b;
  }();
  return stock;
}

// ---- Pixels ----

BYTE* RowOf(const PixelLayout& l, BYTE* bits, LONG y)
{
  // With a height of 4 and bottom-up storage, the top row 0 is storage row 3.
  const LONG row = l.bottomUp ? l.height - 1 - y : y;
  return bits + static_cast<size_t>(row) * static_cast<size_t>(l.rowBytes);
}

RGBQUAD ReadPixel(const PixelLayout& l, const BYTE* bits, LONG x, LONG y)
{
  const BYTE* row = RowOf(l, const_cast<BYTE*>(bits), y);
  // A colour table may be shorter than the depth allows, as biClrUsed can limit it. An index past
  // its end reads as black.
  auto fromTable = [&](size_t index) {
    return index < l.tableSize ? l.table[index] : RGBQUAD{0, 0, 0, 0};
  };
  switch (l.bitCount) {
    // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return fromTable((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return fromTable((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF);
    case 8: return fromTable(row[x]);
    case 16: {
      const WORD v = static_cast<WORD>(row[2 * x] | (row[2 * x + 1] << 8));
      // Copies the top bits into the empty low ones, so that 31 becomes 255 rather than 248, and
      // 16 becomes 132.
      auto five = [](int c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
      return RGBQUAD{five(v & 0x1F), five((v >> 5) & 0x1F), five((v >> 10) & 0x1F), 0};
    }
    case 24: return RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    default: return RGBQUAD{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
  }
}

// Picks the entry with the smallest squared distance over the three channels. The strict
// comparison keeps the lowest index among equals, and an empty table gives 0.
size_t NearestIndex(const PixelLayout& l, RGBQUAD c)
{
  size_t best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < l.tableSize; ++i) {
    const int db = c.rgbBlue - l.table[i].rgbBlue;
    const int dg = c.rgbGreen - l.table[i].rgbGreen;
    const int dr = c.rgbRed - l.table[i].rgbRed;
    const int d = db * db + dg * dg + dr * dr;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

void WritePixel(const PixelLayout& l, BYTE* bits, LONG x, LONG y, RGBQUAD c)
{
  BYTE* row = RowOf(l, bits, y);
  switch (l.bitCount) {
    case 1: {
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      // An index other than 0 sets the bit. With the default black and white table, a grey of 127
      // is nearer to black and one of 128 nearer to white.
      if (NearestIndex(l, c) != 0) row[x / 8] |= bit; else row[x / 8] &= static_cast<BYTE>(~bit);
      break;
    }
    case 4: {
      const BYTE v = static_cast<BYTE>(NearestIndex(l, c) & 0xF);
      // Two pixels share this byte, the even one in the high half, so the neighbour's four bits
      // are kept.
      row[x / 2] = x % 2 == 0 ? static_cast<BYTE>((row[x / 2] & 0x0F) | (v << 4))
                              : static_cast<BYTE>((row[x / 2] & 0xF0) | v);
      break;
    }
    case 8: row[x] = static_cast<BYTE>(NearestIndex(l, c)); break;
    case 16: {
      // Dropping the low 3 bits undoes the widening in ReadPixel exactly: 16 is read as 132, and
      // 132 >> 3 is 16 again. Other colours lose those bits.
      const WORD v = static_cast<WORD>((c.rgbBlue >> 3) | ((c.rgbGreen >> 3) << 5) | ((c.rgbRed >> 3) << 10));
      row[2 * x] = static_cast<BYTE>(v);
      row[2 * x + 1] = static_cast<BYTE>(v >> 8);
      break;
    }
    case 24: row[3 * x] = c.rgbBlue; row[3 * x + 1] = c.rgbGreen; row[3 * x + 2] = c.rgbRed; break;
    default: row[4 * x] = c.rgbBlue; row[4 * x + 1] = c.rgbGreen; row[4 * x + 2] = c.rgbRed; row[4 * x + 3] = 0;
  }
}

// A caller's DIB description, read from a 40-byte or 12-byte header and its colour table.
struct DibSource {
  PixelLayout layout;
  // The layout's table pointer leads into this vector. A copied DibSource would still point at the
  // colours of the original, so the struct is filled in place through a reference.
  std::vector<RGBQUAD> table;
};

// Checks a caller's header and fills the layout only once it is accepted. With needTable false the
// colour table stays empty, for callers that want just the dimensions. It sets no error code; the
// callers do.
bool ReadDibInfo(const void* info, bool needTable, DibSource& out)
{
  if (info == nullptr) return false;
  DWORD headerSize = 0;
  // Either header starts with its own size, which tells the two apart. The copies through memcpy
  // also allow for data that is not aligned.
  std::memcpy(&headerSize, info, sizeof(headerSize));
  LONG width = 0;
  LONG height = 0;
  WORD bits = 0;
  DWORD colours = 0;
  const BYTE* tableBytes = nullptr;
  bool core = false;
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER h{};
    std::memcpy(&h, info, sizeof(h));
    width = h.bcWidth;
    height = h.bcHeight;
    bits = h.bcBitCount;
    if (h.bcPlanes != 1) return false;
    core = true;
    tableBytes = static_cast<const BYTE*>(info) + sizeof(h);
  } else if (headerSize >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER h{};
    std::memcpy(&h, info, sizeof(h));
    // Only uncompressed DIBs are accepted and no channel masks are read, so 16-bit pixels are
    // taken as 5 bits per channel throughout.
    if (h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
    width = h.biWidth;
    height = h.biHeight;
    bits = h.biBitCount;
    colours = h.biClrUsed;
    // The colours start after the size the header states, so a longer header works even though
    // only its BITMAPINFOHEADER part is read.
    tableBytes = static_cast<const BYTE*>(info) + headerSize;
  } else {
    return false;
  }
  // INT32_MIN is refused before the sign is flipped, because its negation would overflow. A
  // negative height is valid and means that the rows run from top to bottom.
  if (width <= 0 || height == 0 || height == INT32_MIN || width > kMaxDimension ||
      (height > 0 ? height : -height) > kMaxDimension || !ValidBitCount(bits)) {
    return false;
  }
  out.layout.width = width;
  out.layout.height = height > 0 ? height : -height;
  out.layout.bottomUp = height > 0;
  out.layout.bitCount = bits;
  out.layout.rowBytes = RowBytes(width, bits, 4);
  if (bits <= 8) {
    const DWORD full = 1u << bits;
    // Zero stands for a full table, and a larger count is cut to one: at 4 bits, 0 gives 16
    // entries, 5 gives 5 and 300 gives 16. The 12-byte header has no count and so takes the full
    // table.
    const DWORD count = colours == 0 || colours > full ? full : colours;
    if (needTable) {
      out.table.resize(count);
      for (DWORD i = 0; i < count; ++i) {
        if (core) {
          RGBTRIPLE t{};
          std::memcpy(&t, tableBytes + i * sizeof(RGBTRIPLE), sizeof(t));
          out.table[i] = RGBQUAD{t.rgbtBlue, t.rgbtGreen, t.rgbtRed, 0};
        } else {
          std::memcpy(&out.table[i], tableBytes + i * sizeof(RGBQUAD), sizeof(RGBQUAD));
        }
      }
    }
  }
  // Taken after the resize above, which may have moved the storage.
  out.layout.table = out.table.data();
  out.layout.tableSize = out.table.size();
  return true;
}

void ReleaseBitmap(Bitmap* b)
{
  g_objects.erase(b);
}

// A copy of a bitmap as a new device-dependent bitmap of the same layout (rows re-padded to a WORD).
Bitmap* CopyAsDdb(const Bitmap* source, bool addToTable)
{
  auto b = std::make_unique<Bitmap>();
  b->width = source->width;
  b->height = source->height;
  b->bitCount = source->bitCount;
  b->rowBytes = RowBytes(source->width, source->bitCount, 2);
  b->table = source->table;
  try {
    b->bits.assign(static_cast<size_t>(b->rowBytes) * static_cast<size_t>(b->height), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The paddings can differ, so the shorter row sets the length. Three 24-bit pixels fill 12 bytes
  // in a DIB section and 10 here, and both hold the 9 bytes of colour.
  const size_t copy = static_cast<size_t>(b->rowBytes < source->rowBytes ? b->rowBytes : source->rowBytes);
  const PixelLayout from = source->Layout();
  for (LONG y = 0; y < b->height; ++y) {
    std::memcpy(b->bits.data() + static_cast<size_t>(y) * b->rowBytes,
                RowOf(from, const_cast<BYTE*>(source->bits.data()), y), copy);
  }
  // Left out of the table, the copy belongs to the caller as a raw pointer, as an icon's bitmaps
  // do. Adding it needs g_lock held.
  if (!addToTable) return b.release();
  return Add(std::move(b));
}

// Frees what the icon owns but not the icon itself. The colour bitmap may be null, and clearing
// both pointers makes a second call harmless.
void FreeIcon(Icon* icon)
{
  delete icon->mask;
  delete icon->colour;
  icon->mask = icon->colour = nullptr;
}

// Whether the handle belongs to the printer front (checked outside g_lock: the front has its own).
bool PrinterOwns(const void* handle)
{
  return g_printer != nullptr && handle != nullptr && g_printer->ownsHandle(handle);
}

// Tells the front that a raster DC goes (outside g_lock, as the front takes its own lock first).
void ForgetDc(HDC dc)
{
  // The hook is optional, so a front that keeps nothing per DC can leave it null.
  if (g_printer != nullptr && g_printer->forgetDc != nullptr) g_printer->forgetDc(dc);
}

}  // namespace

// Keeps the pointer and not a copy, so the hooks must stay alive as long as they are installed.
// With null, PrinterOwns answers false and calls stay with the raster objects.
void gdi_SetPrinterHooks(const GdiPrinterHooks* hooks)
{
  g_printer = hooks;
}

// Works for memory DCs only. The view borrows the bitmap's storage and the lock covers just the
// lookup, so the caller must keep the bitmap alive while it uses the view.
bool gdi_ViewMemoryDcBitmap(HDC dc, GdiBitmapView* view)
{
  std::lock_guard<std::mutex> guard(g_lock);
  Dc* d = Find<Dc>(dc, Kind::MemoryDc);
  if (d == nullptr || d->bitmap == nullptr || view == nullptr) return false;
  const Bitmap* b = d->bitmap;
  *view = GdiBitmapView{b->width, b->height, b->bitCount, b->rowBytes, b->bottomUp, b->bits.data(),
                        b->table.data(), static_cast<ULONG>(b->table.size())};
  return true;
}

bool gdi_IsRasterDc(HDC dc)
{
  std::lock_guard<std::mutex> guard(g_lock);
  return FindDc(dc) != nullptr;
}

// Gives the drawing code the bitmap behind a memory or window DC; a display DC has none and fails.
// g_lock is released on return, so the pointers last only as long as the bitmap does.
bool gdi_LockDcTarget(HDC dc, GdiRasterTarget* target)
{
  std::lock_guard<std::mutex> guard(g_lock);
  Dc* d = FindDc(dc);
  if (d == nullptr || d->bitmap == nullptr || target == nullptr) return false;
  Bitmap* b = d->bitmap;
  target->view = GdiBitmapView{b->width, b->height, b->bitCount, b->rowBytes, b->bottomUp, b->bits.data(),
                               b->table.data(), static_cast<ULONG>(b->table.size())};
  target->bits = b->bits.data();
  // A 1-bit DIB section has colours of its own and is therefore not flagged as monochrome.
  target->monochrome = b->bitCount == 1 && !b->dibSection;
  if (d->kind == Kind::WindowDc) {
    target->origin = d->origin;
    target->visible = d->visible;
  } else {
    // Only window DCs carry an offset and a limited area; the others draw on their whole bitmap.
    target->origin = POINT{0, 0};
    target->visible = RECT{0, 0, b->width, b->height};
  }
  return true;
}

bool gdi_ViewIcon(HICON icon, GdiBitmapView* mask, GdiBitmapView* colour)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const Icon* i = Find<Icon>(icon, Kind::Icon);
  if (i == nullptr || mask == nullptr || colour == nullptr) return false;
  auto view = [](const Bitmap* b) {
    return GdiBitmapView{b->width, b->height, b->bitCount, b->rowBytes, b->bottomUp, b->bits.data(),
                         b->table.data(), static_cast<ULONG>(b->table.size())};
  };
  *mask = view(i->mask);
  *colour = i->colour != nullptr ? view(i->colour) : GdiBitmapView{};
  return true;
}

// ---- Device contexts ---------------------------------------------------------------------------------------

WINBASEAPI HDC plat_CreateWindowDc(HWND window, HBITMAP backing, const POINT* origin, const RECT* visible)
{
  std::lock_guard<std::mutex> guard(g_lock);
  Bitmap* b = Find<Bitmap>(backing, Kind::Bitmap);
  // The stock bitmap is shared, and a selected one is in use by its memory DC, so neither can back
  // a window.
  if (window == nullptr || b == nullptr || b->stock || b->selectedInto != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<Dc>(Kind::WindowDc);
  dc->palette = StockPalette();
  ++dc->palette->selections;
  dc->bitmap = b;
  // Keeps DeleteObject and SelectObject off the backing bitmap until ReleaseDC counts down again.
  // Several window DCs may share one backing.
  ++b->windowUses;
  dc->origin = origin != nullptr ? *origin : POINT{0, 0};
  RECT v = visible != nullptr ? *visible : RECT{0, 0, b->width, b->height};
  // Kept inside the bitmap, so that drawing never leaves it.
  v = RECT{std::max<LONG>(v.left, 0), std::max<LONG>(v.top, 0), std::min(v.right, b->width),
           std::min(v.bottom, b->height)};
  // A rectangle wholly outside the bitmap comes out of the clipping inverted. On a width of 1024,
  // left 2000 and right 2100 become 2000 and 1024, and this turns them into an empty range at
  // 2000.
  if (v.right < v.left) v.right = v.left;
  if (v.bottom < v.top) v.bottom = v.top;
  dc->visible = v;
  return reinterpret_cast<HDC>(Add(std::move(dc)));
}

WINBASEAPI void plat_SetWindowDcProvider(PLAT_WINDOW_DC_PROVIDER provider)
{
  g_windowDcs.store(provider);
}

WINBASEAPI HDC GetDC(HWND window)
{
  if (window != nullptr) {
    // Windows belong to the windows family, which makes their DCs.
    const PLAT_WINDOW_DC_PROVIDER provider = g_windowDcs.load();
    // Called without g_lock held, so that the provider can use functions here that take it, such
    // as plat_CreateWindowDc.
    if (provider != nullptr) return provider(window);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  auto dc = std::make_unique<Dc>(Kind::DisplayDc);
  dc->palette = StockPalette();
  ++dc->palette->selections;
  return reinterpret_cast<HDC>(Add(std::move(dc)));
}

// Frees display and window DCs and undoes their palette and backing counts. A memory DC is refused
// with 0, as it belongs to DeleteDC.
WINBASEAPI int ReleaseDC(HWND window, HDC dc)
{
  (void)window;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const Dc* d = FindDc(dc);
    if (d == nullptr || d->kind == Kind::MemoryDc) return 0;
  }
  ForgetDc(dc);
  std::lock_guard<std::mutex> guard(g_lock);
  // Looked up afresh, because another thread may have released the DC while the lock was free for
  // ForgetDc. The pointer found by the first check must not be reused.
  Dc* d = FindDc(dc);
  if (d == nullptr || d->kind == Kind::MemoryDc) return 0;
  if (d->palette != nullptr) --d->palette->selections;
  if (d->kind == Kind::WindowDc) --d->bitmap->windowUses;
  g_objects.erase(d);
  return 1;
}

WINBASEAPI HDC CreateCompatibleDC(HDC dc)
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (dc != nullptr && FindDc(dc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto memory = std::make_unique<Dc>(Kind::MemoryDc);
  memory->palette = StockPalette();
  ++memory->palette->selections;
  // A memory DC thus has a bitmap from the start, and SelectObject has a previous one to return.
  memory->bitmap = StockBitmap();
  return reinterpret_cast<HDC>(Add(std::move(memory)));
}

WINBASEAPI BOOL DeleteDC(HDC dc)
{
  if (PrinterOwns(dc)) return g_printer->deleteDc(dc);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Display and window DCs are refused here, since ReleaseDC ends them. This check comes first
    // so that ForgetDc is not told about a handle that will not go away.
    if (Find<Dc>(dc, Kind::MemoryDc) == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  ForgetDc(dc);
  std::lock_guard<std::mutex> guard(g_lock);
  Dc* d = Find<Dc>(dc, Kind::MemoryDc);
  if (d == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The bitmap outlives its DC and becomes free for deletion or for another DC. The stock bitmap
  // does not record who holds it.
  if (d->bitmap != nullptr && !d->bitmap->stock) d->bitmap->selectedInto = nullptr;
  if (d->palette != nullptr) --d->palette->selections;
  g_objects.erase(d);
  return TRUE;
}

WINBASEAPI int GetDeviceCaps(HDC dc, int index)
{
  if (PrinterOwns(dc)) return g_printer->deviceCaps(dc, index);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // An unknown handle gives 0, the same as an unknown index. The answers below describe the
    // display for every raster DC, even a memory DC that holds a 1-bit bitmap.
    if (FindDc(dc) == nullptr) return 0;
  }
  switch (index) {
    case DRIVERVERSION: return kDriverVersion;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return kDisplayWidthMm;
    case VERTSIZE: return kDisplayHeightMm;
    case HORZRES: return kDisplayWidth;
    case VERTRES: return kDisplayHeight;
    case BITSPIXEL: return kDisplayBits;
    case PLANES: return 1;
    case NUMCOLORS: return -1;  // more than 256 colours
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return kDisplayDpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

// ---- Bitmaps -----------------------------------------------------------------------------------------------

WINBASEAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
  if (planes != 1 || !ValidBitCount(bitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Bitmap* b = NewBitmap(width, height, static_cast<WORD>(bitCount), 2);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Reads as many bytes as the storage holds, so the caller's rows must be padded to 2 bytes. A 17
  // x 2 bitmap at 1 bit takes 4 bytes a row and 8 in all.
  if (bits != nullptr) std::memcpy(b->bits.data(), bits, b->bits.size());
  return reinterpret_cast<HBITMAP>(b);
}

WINBASEAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
  std::lock_guard<std::mutex> guard(g_lock);
  Dc* d = FindDc(dc);
  if (d == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A new memory DC still holds the 1-bit stock bitmap and so yields a monochrome result. To get a
  // colour bitmap, pass a display DC or select a colour bitmap first.
  const bool mono = d->kind == Kind::MemoryDc && d->bitmap != nullptr && d->bitmap->bitCount == 1;
  Bitmap* b = NewBitmap(width, height, mono ? 1 : kDisplayBits, 2);
  if (b == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return reinterpret_cast<HBITMAP>(b);
}

WINBASEAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset)
{
  (void)dc;
  (void)offset;
  // Cleared before the checks, so a failed call leaves no stale pointer with the caller.
  if (bits != nullptr) *bits = nullptr;
  DibSource src;
  // ReadDibInfo must come before the biSize test, because it is what rejects a null info. The size
  // test then refuses the 12-byte header, which ReadDibInfo accepts.
  if (usage != DIB_RGB_COLORS || section != nullptr || !ReadDibInfo(info, true, src) ||
      info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Bitmap* b = NewBitmap(src.layout.width, src.layout.height, src.layout.bitCount, 4);
  if (b == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->dibSection = true;
  b->bottomUp = src.layout.bottomUp;
  // The caller's colours replace the default table and may be fewer than the depth allows.
  if (src.layout.bitCount <= 8) b->table = src.table;
  std::memcpy(&b->header, &info->bmiHeader, sizeof(b->header));
  // GetObjectW hands this header back, so its sizes describe what is kept here: a plain
  // BITMAPINFOHEADER and the padded pixel storage.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = static_cast<DWORD>(b->bits.size());
  // The caller draws straight into the bitmap's own storage. The pointer ends with the bitmap and
  // is not for the caller to free.
  if (bits != nullptr) *bits = b->bits.data();
  return reinterpret_cast<HBITMAP>(b);
}

WINBASEAPI HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage)
{
  DibSource shape;
  // Only the dimensions are used from this header. The result has the display's 32 bits whatever
  // depth the header names, and SetDIBits converts the pixels.
  if (header == nullptr || !ReadDibInfo(header, false, shape)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP result = nullptr;
  {
    // The scope gives up the lock before SetDIBits and DeleteObject are called, as both take it
    // themselves.
    std::lock_guard<std::mutex> guard(g_lock);
    if (dc != nullptr && FindDc(dc) == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    result = reinterpret_cast<HBITMAP>(NewBitmap(shape.layout.width, shape.layout.height, kDisplayBits, 2));
  }
  if (result == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((init & CBM_INIT) != 0 && bits != nullptr &&
      SetDIBits(dc, result, 0, static_cast<UINT>(shape.layout.height), bits, info, usage) == 0) {
    // A bitmap that could not be filled is removed again, so the caller gets either a complete
    // result or null.
    DeleteObject(result);
    return nullptr;
  }
  return result;
}

WINBASEAPI int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                         UINT usage)
{
  (void)dc;
  DibSource src;
  if (bits == nullptr || usage != DIB_RGB_COLORS || !ReadDibInfo(info, true, src)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Bitmap* b = Find<Bitmap>(bitmap, Kind::Bitmap);
  if (b == nullptr || b->stock) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const LONG height = src.layout.height;
  // Besides refusing an empty range, this keeps height - start below from wrapping in unsigned
  // arithmetic.
  if (start >= static_cast<UINT>(height)) return 0;
  // Cut to the lines that exist: with a height of 10, a start of 8 and 5 lines asked for, 2 are
  // copied.
  const LONG count = static_cast<LONG>(lines > static_cast<UINT>(height) - start ? height - start : lines);
  const LONG width = src.layout.width < b->width ? src.layout.width : b->width;
  const PixelLayout to = b->Layout();
  // DIB line numbers count from the bottom of the image; bitmap rows from the top.
  for (LONG n = 0; n < count; ++n) {
    const LONG dibLine = static_cast<LONG>(start) + n;
    const LONG y = src.layout.bottomUp ? height - 1 - dibLine : dibLine;
    // A source taller than the bitmap loses its lower rows. They still count in the return value.
    if (y >= b->height) continue;
    // The caller's buffer holds `lines` rows from `start`; index rows inside it.
    PixelLayout part = src.layout;
    part.height = count;
    // RowOf flips bottom-up rows again, so this always lands on buffer row n. With a bottom-up
    // height of 10, start 0 and 4 lines, n = 0 is image row 9 and partRow 3, which RowOf turns
    // into buffer row 0.
    const LONG partRow = src.layout.bottomUp ? count - 1 - n : n;
    for (LONG x = 0; x < width; ++x) {
      const RGBQUAD c = ReadPixel(part, static_cast<const BYTE*>(bits), x, partRow);
      WritePixel(to, b->bits.data(), x, y, c);
    }
  }
  return count;
}

WINBASEAPI int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
  (void)dc;
  if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  const Bitmap* b = Find<Bitmap>(bitmap, Kind::Bitmap);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 0) {
    // Query of the bitmap's own format.
    h.biWidth = b->width;
    // Negative only for a top-down DIB section; device-dependent bitmaps are reported as
    // bottom-up.
    h.biHeight = b->bottomUp || !b->dibSection ? b->height : -b->height;
    h.biPlanes = 1;
    h.biBitCount = b->bitCount;
    h.biCompression = BI_RGB;
    // Counts rows padded to 4 bytes, as a DIB has them, which can be more than the bitmap's own
    // storage.
    h.biSizeImage = static_cast<DWORD>(RowBytes(b->width, b->bitCount, 4)) * static_cast<DWORD>(b->height);
    h.biClrUsed = 0;
    return bits == nullptr ? 1 : 0;
  }
  if (!ValidBitCount(h.biBitCount) || h.biPlanes != 1 || h.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PixelLayout to;
  to.width = b->width;
  to.height = b->height;
  to.bitCount = h.biBitCount;
  to.rowBytes = RowBytes(b->width, h.biBitCount, 4);
  to.bottomUp = h.biHeight > 0;
  std::vector<RGBQUAD> table;
  if (h.biBitCount <= 8) {
    // At equal depth the bitmap's own colours are used, so pixels keep their index unless the
    // table repeats a colour, when NearestIndex picks the first. At another depth pixels are
    // matched to the default table.
    table = b->bitCount == h.biBitCount && !b->table.empty() ? b->table : DefaultTable(h.biBitCount);
    // The caller's info needs room for these colours behind the header, up to 256 entries at 8
    // bits.
    std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
    to.table = table.data();
    to.tableSize = table.size();
  }
  h.biWidth = b->width;
  h.biSizeImage = static_cast<DWORD>(to.rowBytes) * static_cast<DWORD>(b->height);
  h.biClrUsed = 0;
  // Without a buffer the call only completes the header and colours, and reports how many lines
  // there are.
  if (bits == nullptr) return static_cast<int>(b->height);
  if (start >= static_cast<UINT>(b->height)) return 0;
  const LONG count = static_cast<LONG>(lines > static_cast<UINT>(b->height) - start ? b->height - start : lines);
  const PixelLayout from = b->Layout();
  PixelLayout part = to;
  // The buffer holds just the requested lines, so rows are placed in an image of that height, with
  // the same double flip as in SetDIBits.
  part.height = count;
  for (LONG n = 0; n < count; ++n) {
    const LONG dibLine = static_cast<LONG>(start) + n;
    const LONG y = to.bottomUp ? b->height - 1 - dibLine : dibLine;
    const LONG partRow = to.bottomUp ? count - 1 - n : n;
    // WritePixel changes only the pixel's own bits and does not touch the padding, so clearing the
    // row first keeps old buffer contents out of the result.
    std::memset(RowOf(part, static_cast<BYTE*>(bits), partRow), 0, static_cast<size_t>(to.rowBytes));
    for (LONG x = 0; x < b->width; ++x) {
      WritePixel(part, static_cast<BYTE*>(bits), x, partRow, ReadPixel(from, b->bits.data(), x, y));
    }
  }
  return count;
}

// Copies the storage as it is, padding included and in stored order, so a bottom-up DIB section
// gives its bottom row first. A null buffer asks for the total size, and a short one gets the
// leading bytes.
WINBASEAPI LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const Bitmap* b = Find<Bitmap>(bitmap, Kind::Bitmap);
  if (b == nullptr || bytes < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG total = static_cast<LONG>(b->bits.size());
  if (bits == nullptr) return total;
  const LONG copy = bytes < total ? bytes : total;
  std::memcpy(bits, b->bits.data(), static_cast<size_t>(copy));
  return copy;
}

// ---- Icons -------------------------------------------------------------------------------------------------

WINBASEAPI HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitCount,
                            const BYTE* andBits, const BYTE* xorBits)
{
  (void)instance;
  if (andBits == nullptr || xorBits == nullptr || planes != 1 || !ValidBitCount(bitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // These two bitmaps are temporary. CreateIconIndirect takes copies, so both are deleted below
  // whether or not the icon was made. Each call locks g_lock for itself, so it is not held here.
  HBITMAP mask = CreateBitmap(width, height, 1, 1, andBits);
  HBITMAP colour = CreateBitmap(width, height, planes, bitCount, xorBits);
  HICON icon = nullptr;
  if (mask != nullptr && colour != nullptr) {
    ICONINFO info{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&info);
  }
  if (mask != nullptr) DeleteObject(mask);
  if (colour != nullptr) DeleteObject(colour);
  return icon;
}

WINBASEAPI HICON CreateIconIndirect(const ICONINFO* info)
{
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  const Bitmap* mask = Find<Bitmap>(info->hbmMask, Kind::Bitmap);
  const Bitmap* colour = info->hbmColor != nullptr ? Find<Bitmap>(info->hbmColor, Kind::Bitmap) : nullptr;
  if (mask == nullptr || (info->hbmColor != nullptr && colour == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_unique<Icon>();
  // The icon gets its own copies, so the caller keeps its bitmaps and may delete them. Without a
  // table entry the copies cannot be selected or deleted through a handle.
  icon->mask = CopyAsDdb(mask, false);
  icon->colour = colour != nullptr ? CopyAsDdb(colour, false) : nullptr;
  if (icon->mask == nullptr || (colour != nullptr && icon->colour == nullptr)) {
    // The smart pointer would free only the icon, so a copy that did succeed has to be released by
    // hand.
    FreeIcon(icon.get());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HICON>(Add(std::move(icon)));
}

// Hands out fresh copies that are in the handle table and belong to the caller, who ends them with
// DeleteObject. A 32 x 64 mask without a colour bitmap is a 32 x 32 icon, so its hot spot is 16,
// 16.
WINBASEAPI BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const Icon* i = Find<Icon>(icon, Kind::Icon);
  if (i == nullptr || info == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Bitmap* mask = CopyAsDdb(i->mask, true);
  Bitmap* colour = i->colour != nullptr ? CopyAsDdb(i->colour, true) : nullptr;
  if (mask == nullptr || (i->colour != nullptr && colour == nullptr)) {
    // If one copy fails, the other is taken back out of the table, since the caller gets no handle
    // to it.
    if (mask != nullptr) ReleaseBitmap(mask);
    if (colour != nullptr) ReleaseBitmap(colour);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The hot spot of an icon is its centre; a monochrome mask is twice the icon's height.
  const LONG iconHeight = i->colour != nullptr ? i->mask->height : i->mask->height / 2;
  *info = ICONINFO{TRUE, static_cast<DWORD>(i->mask->width / 2), static_cast<DWORD>(iconHeight / 2),
                   reinterpret_cast<HBITMAP>(mask), reinterpret_cast<HBITMAP>(colour)};
  return TRUE;
}

WINBASEAPI BOOL plat_DestroyGdiIcon(HICON icon)
{
  std::lock_guard<std::mutex> guard(g_lock);
  Icon* i = Find<Icon>(icon, Kind::Icon);
  if (i == nullptr) return FALSE;
  // Must come before the erase, which destroys the icon but not the bitmaps it points to.
  FreeIcon(i);
  g_objects.erase(i);
  return TRUE;
}

// ---- Palettes ----------------------------------------------------------------------------------------------

WINBASEAPI HPALETTE CreatePalette(const LOGPALETTE* palette)
{
  if (palette == nullptr || palette->palVersion != PALETTE_VERSION || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<Palette>();
  p->entries.resize(palette->palNumEntries);
  // Reads palNumEntries entries from the caller's record, which must really be that long. The lock
  // is needed only afterwards, when the palette joins the table.
  std::memcpy(p->entries.data(), reinterpret_cast<const BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry),
              p->entries.size() * sizeof(PALETTEENTRY));
  std::lock_guard<std::mutex> guard(g_lock);
  return reinterpret_cast<HPALETTE>(Add(std::move(p)));
}

WINBASEAPI UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const Palette* p = Find<Palette>(palette, Kind::Palette);
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT size = static_cast<UINT>(p->entries.size());
  if (entries == nullptr) return size;
  // Also guards the subtraction below: with 20 entries, a start of 18 and a count of 5 gives 2,
  // while a start of 21 would wrap.
  if (start >= size) return 0;
  const UINT n = count < size - start ? count : size - start;
  std::memcpy(entries, p->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

WINBASEAPI HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground)
{
  (void)forceBackground;
  std::lock_guard<std::mutex> guard(g_lock);
  Dc* d = FindDc(dc);
  Palette* p = Find<Palette>(palette, Kind::Palette);
  if (d == nullptr || p == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Palette* previous = d->palette;
  // The old count goes down before the new one goes up, so selecting the same palette again leaves
  // it unchanged. Once its count is zero, the old palette may be deleted.
  if (previous != nullptr) --previous->selections;
  d->palette = p;
  ++p->selections;
  return reinterpret_cast<HPALETTE>(previous);
}

WINBASEAPI UINT RealizePalette(HDC dc)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const Dc* d = FindDc(dc);
  if (d == nullptr || d->palette == nullptr) return GDI_ERROR;
  // No colours are mapped and nothing changes; the result is just the size of the selected
  // palette.
  return static_cast<UINT>(d->palette->entries.size());
}

// ---- Objects -----------------------------------------------------------------------------------------------

WINBASEAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
  // One printer handle among the two is enough to pass the call on, so a printer object chosen
  // into a raster DC also goes to the front.
  if (PrinterOwns(dc) || PrinterOwns(object)) return g_printer->selectObject(dc, object);
  std::lock_guard<std::mutex> guard(g_lock);
  if (Find<Palette>(object, Kind::Palette) != nullptr) {
    // Palettes go through SelectPalette; SelectObject refuses them as Windows does.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Dc* d = FindDc(dc);
  Bitmap* b = Find<Bitmap>(object, Kind::Bitmap);
  if (d == nullptr || b == nullptr || d->kind != Kind::MemoryDc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A bitmap serves one memory DC at a time and not while it backs a window. Selecting it again
  // into the DC that already holds it is allowed.
  if ((b->selectedInto != nullptr && b->selectedInto != d) || b->windowUses > 0) return nullptr;
  // Device-dependent bitmaps must be monochrome or match the display's 32 bits; DIB sections may
  // have any supported depth.
  if (b->bitCount != 1 && b->bitCount != kDisplayBits && !b->dibSection) return nullptr;
  Bitmap* previous = d->bitmap;
  // The old bitmap is released before the new one is claimed. When both are the same, the reverse
  // order would leave a selected bitmap marked as free, and DeleteObject would erase it under the
  // DC.
  if (previous != nullptr && !previous->stock) previous->selectedInto = nullptr;
  d->bitmap = b;
  if (!b->stock) b->selectedInto = d;
  return previous;
}

WINBASEAPI BOOL DeleteObject(HGDIOBJ object)
{
  // Asked before g_lock is taken, as the front has a lock of its own.
  if (PrinterOwns(object)) return g_printer->deleteObject(object);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    GdiObject* o = FindAny(object);
    if (o != nullptr && o->kind == Kind::Bitmap) {
      auto* b = static_cast<Bitmap*>(o);
      // Reports success but keeps the object, because DCs to come will use it again.
      if (b->stock) return TRUE;
      if (b->selectedInto != nullptr || b->windowUses > 0) return FALSE;
      g_objects.erase(o);
      return TRUE;
    }
    if (o != nullptr && o->kind == Kind::Palette) {
      auto* p = static_cast<Palette*>(o);
      if (p->stock) return TRUE;
      if (p->selections > 0) return FALSE;
      g_objects.erase(o);
      return TRUE;
    }
    // What remains here are DCs and icons, which have their own functions for removal. Only a
    // handle missing from the table goes on to plat_DeleteBitmap, after the lock is gone.
    if (o != nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // Bitmaps loaded from resources belong to the resource family.
  return plat_DeleteBitmap(static_cast<HBITMAP>(object));
}

WINBASEAPI int GetObjectW(HGDIOBJ object, int size, void* buffer)
{
  // The front may leave this hook null, and then its objects report 0 bytes.
  if (PrinterOwns(object)) return g_printer->objectInfo != nullptr ? g_printer->objectInfo(object, size, buffer) : 0;
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject* o = FindAny(object);
  if (o != nullptr && o->kind == Kind::Palette) {
    // A palette is described by a single WORD, its number of entries. As with bitmaps below, a
    // null buffer asks for the size needed.
    if (buffer == nullptr) return sizeof(WORD);
    if (size < static_cast<int>(sizeof(WORD))) return 0;
    const WORD count = static_cast<WORD>(static_cast<Palette*>(o)->entries.size());
    std::memcpy(buffer, &count, sizeof(count));
    return sizeof(WORD);
  }
  BITMAP bm{};
  const Bitmap* b = o != nullptr && o->kind == Kind::Bitmap ? static_cast<Bitmap*>(o) : nullptr;
  if (b != nullptr) {
    bm = BITMAP{0, b->width, b->height, b->rowBytes, 1, b->bitCount,
                b->dibSection ? const_cast<BYTE*>(b->bits.data()) : nullptr};
  } else if (o == nullptr) {
    const PLAT_BITMAP* r = plat_GetBitmapRecord(static_cast<HBITMAP>(object));
    if (r == nullptr) return 0;
    // A resource record may hold a negative height, while BITMAP reports the plain number of rows.
    const LONG height = r->height < 0 ? -r->height : r->height;
    bm = BITMAP{0, r->width, height, RowBytes(r->width, r->bitCount, 2), r->planes, r->bitCount, nullptr};
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const bool section = b != nullptr && b->dibSection;
  if (buffer == nullptr) return section ? sizeof(DIBSECTION) : sizeof(BITMAP);
  // A buffer too small for DIBSECTION falls through and still gets the BITMAP part, with the pixel
  // pointer that only sections report.
  if (section && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = b->header;
    std::memcpy(buffer, &ds, sizeof(ds));
    return sizeof(DIBSECTION);
  }
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  std::memcpy(buffer, &bm, sizeof(bm));
  return sizeof(BITMAP);
}

WINBASEAPI DWORD GetObjectType(HGDIOBJ object)
{
  if (PrinterOwns(object)) return g_printer->objectType(object);
  std::lock_guard<std::mutex> guard(g_lock);
  const GdiObject* o = FindAny(object);
  // A handle missing from the table may still be a bitmap loaded from resources, so that is
  // checked before it counts as unknown.
  if (o == nullptr) return plat_GetBitmapRecord(static_cast<HBITMAP>(object)) != nullptr ? OBJ_BITMAP : 0;
  switch (o->kind) {
    case Kind::DisplayDc: return OBJ_DC;
    case Kind::MemoryDc: return OBJ_MEMDC;
    case Kind::WindowDc: return OBJ_DC;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Palette: return OBJ_PAL;
    // Icons end up here: they share the table but have no object type, so they give 0 like an
    // unknown handle.
    default: return 0;
  }
}

WINBASEAPI HGDIOBJ GetStockObject(int index)
{
  // The default palette is the one stock object kept here. Other indexes go to the printer front,
  // or give null when none is installed.
  if (index != DEFAULT_PALETTE) return g_printer != nullptr ? g_printer->stockObject(index) : nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  return StockPalette();
}
