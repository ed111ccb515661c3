#include "tools/jobdump/job_view.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <iconv.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>

#include "tools/jobdump/job_reader.h"
#include "tools/jobdump/view_lossless_decoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmPerInch = 25.4;
constexpr int kMaxSide = 12000;      // pixels of a picture side, whatever the paper operands say
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 26;  // of one image, whatever its header says
constexpr double kMaxTextPixels = 2000;  // em of a device-font run on the picture
constexpr double kMaxGlyphSide = 8000;    // pixels of one device-font glyph's box on the picture
// The papers the device knows by code, upright in millimetres; 'Q' carries its own size, any other code is
// drawn as A4.
struct DevicePaper {
  int code;
  double widthMm, heightMm;
};
constexpr DevicePaper kDevicePapers[] = {
    {1, 184.2, 266.7},  {2, 215.9, 279.4}, {3, 215.9, 355.6}, {4, 297, 420},     {5, 210, 297},
    {6, 148, 210},      {10, 182, 257},    {13, 279.4, 431.8}, {20, 104.8, 241.3}, {27, 110, 220},
};
constexpr int kCurveSteps = 16;      // lines a Bezier segment is drawn with
constexpr int kEllipseSteps = 96;    // lines a whole ellipse is drawn with
constexpr int kHatchCell = 8;        // device pixels between hatch lines
constexpr std::uint32_t kGlyphBitmap = 0x00400000;
constexpr std::uint32_t kGlyphCompressed = 0x02000000;
constexpr std::uint32_t kGlyphReal = 0x00200000;
constexpr std::uint32_t kGlyphLengthMask = 0x3FFFF;

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  ViewPoint Map(ViewPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This one first, then o.
  Affine Then(const Affine& o) const {
    return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d, o.a * e + o.c * f + o.e,
            o.b * e + o.d * f + o.f};
  }
  bool Invert(Affine& out) const {
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    out = {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    return true;
  }
};

struct Paint {
  enum Kind { kSolid, kHatch, kMono, kColour } kind = kSolid;
  ViewRgb colour{0, 0, 0};
  int hatch = 0;
  double ox = 0, oy = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> bits;  // mono: rows of (width + 7) / 8 bytes; colour: 3 bytes a pixel
};

struct Figure {
  std::vector<ViewPoint> points;
  bool closed = false;
};

// A coordinate as an int, held to a range that any page fits, so that wild operands convert safely.
int Whole(double v) {
  if (!(v > -1e8)) return -100000000;
  return v < 1e8 ? static_cast<int>(v) : 100000000;
}

std::uint32_t BigEndian(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

float FloatAt(const std::uint8_t* p) {
  const std::uint32_t bits = BigEndian(p, 4);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Windows-1252 codes 0x80-0x9F that are not the Latin-1 characters of the same value.
char32_t FromAnsi(std::uint32_t code) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (code >= 0x80 && code < 0xA0) return kHigh[code - 0x80];
  return code;
}

// The printer's resident faces whose codes are Shift-JIS, by their number (the font id above its style bits).
constexpr int kShiftJisFaces[] = {4};  // Mirel Gothic

bool IsShiftJisFace(int id) {
  const int face = id >> 8;
  return std::find(std::begin(kShiftJisFaces), std::end(kShiftJisFaces), face) != std::end(kShiftJisFaces);
}

// A Shift-JIS code (one byte, or a lead byte and its trail byte) as Unicode; 0 when it names no character.
char32_t FromShiftJis(std::uint32_t code) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
  char* in = code > 0xFF ? bytes : bytes + 1;
  std::size_t inLeft = code > 0xFF ? 2 : 1;
  unsigned char wide[4] = {};
  char* out = reinterpret_cast<char*>(wide);
  std::size_t outLeft = sizeof wide;
  const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 0;
  iconv_close(cd);
  return ok ? static_cast<char32_t>(wide[0] | wide[1] << 8 | wide[2] << 16 | wide[3] << 24) : 0;
}

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// The three bytes of an image pixel, a palette entry or a colour-pattern pixel come in the driver's device
// order, blue first (as its 24-bit surfaces hold them in memory); colour operands are red first.
ViewRgb DeviceOrder(const std::uint8_t* p) { return {p[2], p[1], p[0]}; }

// A grey the job sends (a grey colour operand, pattern pixel, palette entry or image sample) is the density of
// ink, 0 white and 255 black; the picture shows its lightness. JPEG data alone codes lightness.
std::uint8_t GreyLightness(unsigned density) { return static_cast<std::uint8_t>(255 - std::min(density, 255u)); }

// A page begun in black and white (colour byte 1 of Ec; a colour page carries 2, with its census above) prints
// every colour the job sends on it in grey: the lightness of red, green and blue weighted 77, 151 and 28 out of
// 256, as the driver turns an image's pixels to grey for such a page, so that a colour fill and a colour image
// of one colour print one grey. A neutral colour keeps its value.
constexpr int kMonochromePage = 1;
bool IsMonochromePage(double colourByte) { return (static_cast<int>(colourByte) & 0x0F) == kMonochromePage; }
ViewRgb PrintedGrey(ViewRgb c) {
  const auto grey = static_cast<std::uint8_t>((c.r * 77u + c.g * 151u + c.b * 28u) / 256u);
  return {grey, grey, grey};
}

// Decodes JPEG data to rows of three samples a pixel in the order they were coded; "" or what failed.
std::string DecodeJpeg(const std::uint8_t* data, std::size_t size, int width, int height,
                       std::vector<std::uint8_t>& rgb) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  std::vector<std::uint8_t> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return "JPEG data the decoder refused";
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  if (static_cast<int>(info.output_width) != width || static_cast<int>(info.output_height) != height) {
    jpeg_destroy_decompress(&info);
    return "JPEG size differs from the image header";
  }
  const int components = info.output_components;
  row.resize(static_cast<std::size_t>(width) * components);
  rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) {
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k] = row[static_cast<std::size_t>(x) * components +
                                                                     (components == 1 ? 0 : k)];
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return "";
}

class Fonts {
 public:
  static constexpr int kJapanese = 4;
  ~Fonts() {
    for (auto& [style, face] : faces_) {
      if (face != nullptr) FT_Done_Face(face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
    // Hands back fontconfig's configuration and caches; a later lookup loads them again.
    if (searched_) FcFini();
  }
  // A free sans face in the style (bit 0 bold, bit 1 italic, bit 2 one with Japanese glyphs); null when none is
  // found.
  FT_Face Face(int style) {
    if (const auto it = faces_.find(style); it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (library_ != nullptr || FT_Init_FreeType(&library_) == 0) {
      const std::string path = Find(style);
      if (!path.empty() && FT_New_Face(library_, path.c_str(), 0, &face) != 0) face = nullptr;
    }
    faces_[style] = face;
    return face;
  }

 private:
  std::string Find(int style) {
    searched_ = true;
    FcPattern* pattern = FcPatternCreate();
    if ((style & kJapanese) != 0) {
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    } else {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & 2) != 0 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      path = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
  }
  FT_Library library_ = nullptr;
  bool searched_ = false;
  std::map<int, FT_Face> faces_;
};

class Viewer {
 public:
  Viewer(const std::vector<unsigned char>& data, const JobViewOptions& options, std::vector<JobViewPage>& pages)
      : data_(data), options_(options), pages_(pages), jobDpi_(options.jobDpi) {}

  void Item(const JobItem& item) {
    if (item.kind == JobItem::kText) {
      const std::size_t at = item.text.find("RESOLUTION=");
      if (at != std::string::npos) {
        const double dpi = std::atof(item.text.c_str() + at + 11);
        if (dpi >= 50 && dpi <= 9600) jobDpi_ = dpi;
      }
      return;
    }
    if (item.kind != JobItem::kOperator) return;
    item_ = &item;
    Operator(item.code);
  }

  void Finish() {
    if (page_) {
      Note("page without its end operator");
      EndPage();
    }
  }

 private:
  // ---- operands ------------------------------------------------------------------------------------------
  double V(const char* name, std::size_t i = 0) const {
    const auto it = item_->operands.find(name);
    return it == item_->operands.end() || i >= it->second.values.size() ? 0.0 : it->second.values[i];
  }
  const std::vector<double>& Values(const char* name) const {
    static const std::vector<double> kNone;
    const auto it = item_->operands.find(name);
    return it == item_->operands.end() ? kNone : it->second.values;
  }
  // The bytes of a byte operand or of the raw data after the operator.
  std::pair<const std::uint8_t*, std::size_t> Bytes(const char* name, bool raw = false) const {
    const auto& map = raw ? item_->data : item_->operands;
    const auto it = map.find(name);
    if (it == map.end() || it->second.offset + it->second.size > data_.size()) return {nullptr, 0};
    return {data_.data() + it->second.offset, it->second.size};
  }
  ViewRgb Colour(const char* name) const {
    const auto& v = Values(name);
    auto byte = [](double c) { return static_cast<std::uint8_t>(std::clamp(Whole(std::round(c)), 0, 255)); };
    if (v.size() >= 3) return {byte(v[0]), byte(v[1]), byte(v[2])};
    if (v.size() == 1) {
      const std::uint8_t light = GreyLightness(byte(v[0]));
      return {light, light, light};
    }
    return {0, 0, 0};
  }
  ViewPoint Pt(const char* x, const char* y) const { return {V(x), V(y)}; }

  void Note(const std::string& what) {
    if (!page_) return;
    auto& list = page_->unknown;
    if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
  }

  // ---- pages ----------------------------------------------------------------------------------------------
  void BeginPage() {
    if (page_) EndPage();
    double widthMm = 210, heightMm = 297;
    if (V("paper") == 'Q' && V("width") > 0 && V("height") > 0) {
      widthMm = V("width");
      heightMm = V("height");
    }
    for (const DevicePaper& known : kDevicePapers) {
      if (V("paper") == known.code) {
        widthMm = known.widthMm;
        heightMm = known.heightMm;
      }
    }
    const auto side = [&](double mm) { return std::clamp(Whole(std::round(mm / kMmPerInch * options_.dpi)), 1, kMaxSide); };
    page_ = std::make_unique<JobViewPage>(JobViewPage{PageRaster(side(widthMm), side(heightMm)), {}});
    monochrome_ = IsMonochromePage(V("colour"));
    scale_ = options_.dpi / jobDpi_;
    clip_.clear();
    path_.clear();
  }
  void EndPage() {
    if (monochrome_) {
      PageRaster& r = page_->raster;
      for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) r.Set(x, y, PrintedGrey(r.Get(x, y)));
      }
    }
    pages_.push_back(std::move(*page_));
    page_.reset();
  }
  // Once the job has sent a page transform, it takes device pixels into the sheet's space of 72 units per inch
  // with the y axis upwards from the sheet's lower left corner, and it holds until the next one (the writer sends
  // it only when it changes). Before that, device pixels start at the corner of the printable area, which lies
  // at the chosen offset on the sheet.
  Affine ToView() const {
    if (pageTransform_) {
      const double k = options_.dpi / 72.0;
      return transform_.Then(Affine{k, 0, 0, -k, 0, static_cast<double>(page_->raster.Height())});
    }
    return transform_.Then(Affine{scale_, 0, 0, scale_, options_.offsetXMm / kMmPerInch * options_.dpi,
                                  options_.offsetYMm / kMmPerInch * options_.dpi});
  }
  bool InClip(int x, int y) const {
    return clip_.empty() || clip_[static_cast<std::size_t>(y) * page_->raster.Width() + x] != 0;
  }

  // The colour of a paint at a device point, or none where a pattern is transparent.
  bool PaintAt(const Paint& p, int target, ViewPoint device, ViewRgb& out) const {
    if (p.kind == Paint::kSolid) {
      out = p.colour;
      return true;
    }
    const auto wrap = [](double v, int n) {
      const long m = Whole(std::floor(v)) % n;
      return static_cast<int>(m < 0 ? m + n : m);
    };
    bool on = false;
    if (p.kind == Paint::kHatch) {
      const int u = wrap(device.x - p.ox, kHatchCell), v = wrap(device.y - p.oy, kHatchCell);
      switch (p.hatch) {
        case 2: on = v == 0; break;
        case 3: on = u == 0; break;
        case 4: on = u == v; break;
        case 5: on = u + v == kHatchCell - 1; break;
        case 6: on = u == 0 || v == 0; break;
        case 7: on = u == v || u + v == kHatchCell - 1; break;
        default: on = true; break;
      }
    } else {
      const int u = wrap(device.x - p.ox, p.width), v = wrap(device.y - p.oy, p.height);
      if (p.kind == Paint::kColour) {
        out = DeviceOrder(p.bits.data() + (static_cast<std::size_t>(v) * p.width + u) * 3);
        return true;
      }
      const std::size_t row = (static_cast<std::size_t>(p.width) + 7) / 8;
      on = ((p.bits[v * row + u / 8] >> (7 - u % 8)) & 1) != 0;
    }
    if (on) {
      out = p.colour;
      return true;
    }
    if (!opaque_[target]) return false;
    out = background_[target];
    return true;
  }

  // The colour of a paint over view pixel (x, y), `back` taking view points to device points: a pattern by its
  // share of the pixel's area, so that hatches and see-through stamps keep showing at low resolutions.
  bool PaintOver(const Paint& p, int target, const Affine& back, int x, int y, ViewRgb& out) const {
    if (p.kind == Paint::kSolid) return PaintAt(p, target, {}, out);
    const ViewPoint corner = back.Map({static_cast<double>(x), static_cast<double>(y)});
    const ViewPoint right = back.Map({x + 1.0, static_cast<double>(y)});
    const ViewPoint below = back.Map({static_cast<double>(x), y + 1.0});
    return view_AreaPaint(x, y, corner, {right.x - corner.x, right.y - corner.y}, {below.x - corner.x, below.y - corner.y},
                          [&](ViewPoint device, ViewRgb& c) { return PaintAt(p, target, device, c); }, out);
  }

  // Paints the spans that the figures cover, within the clip.
  void PaintFigures(const ViewFigures& figures, bool evenOdd, const Paint& paint, int target) {
    Affine back;
    if (!ToView().Invert(back)) return;
    view_Cover(figures, evenOdd, page_->raster.Width(), page_->raster.Height(), [&](int y, int left, int right) {
      for (int x = left; x < right; ++x) {
        ViewRgb c;
        if (InClip(x, y) && PaintOver(paint, target, back, x, y, c)) page_->raster.Set(x, y, c);
      }
    });
  }

  // ---- paths ----------------------------------------------------------------------------------------------
  ViewFigures ViewFiguresOf(const std::vector<Figure>& figures) const {
    const Affine t = ToView();
    ViewFigures out;
    for (const Figure& f : figures) {
      out.emplace_back();
      for (const ViewPoint& p : f.points) out.back().push_back(t.Map(p));
    }
    return out;
  }
  void Fill(const std::vector<Figure>& figures, bool evenOdd) { PaintFigures(ViewFiguresOf(figures), evenOdd, brush_, 1); }
  // Cuts a polyline into its dashes.
  std::vector<std::vector<ViewPoint>> Dashed(const std::vector<ViewPoint>& line) const {
    double total = 0;
    for (double l : dashes_) total += std::fabs(l);
    if (dashes_.empty() || total <= 0) return {line};
    std::vector<std::vector<ViewPoint>> out;
    std::size_t k = 0;
    double left = std::fabs(dashes_[0]);
    for (double skip = std::fmod(std::max(0.0, dashOffset_), total); skip > 0;) {
      const double step = std::min(skip, left);
      skip -= step;
      left -= step;
      if (left <= 0) {
        k = (k + 1) % dashes_.size();
        left = std::fabs(dashes_[k]);
      }
    }
    bool on = k % 2 == 0;
    if (on) out.push_back({line[0]});
    for (std::size_t i = 1; i < line.size(); ++i) {
      ViewPoint a = line[i - 1];
      const ViewPoint b = line[i];
      double length = std::hypot(b.x - a.x, b.y - a.y);
      while (length > 0) {
        const double step = std::min(length, left);
        const double t = step / length;
        a = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        length -= step;
        left -= step;
        if (on) out.back().push_back(a);
        if (left <= 1e-9) {
          k = (k + 1) % dashes_.size();
          left = std::fabs(dashes_[k]);
          on = k % 2 == 0;
          if (on) out.push_back({a});
        }
      }
    }
    return out;
  }
  static void AddDisc(ViewFigures& shapes, ViewPoint c, double r) {
    shapes.emplace_back();
    for (int i = 0; i < 24; ++i) {
      shapes.back().push_back({c.x + r * std::cos(i * kPi / 12), c.y + r * std::sin(i * kPi / 12)});
    }
  }
  void Stroke(const std::vector<Figure>& figures) {
    const Affine t = ToView();
    const double unit = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    const double half = std::max(0.5, lineWidth_ * unit / 2);
    // Each segment, cap and join is painted as its own shape (so that their directions do not cancel); a pixel
    // painted twice takes the same colour.
    for (const Figure& f : figures) {
      std::vector<ViewPoint> line = f.points;
      if (f.closed && !line.empty()) line.push_back(line.front());
      for (const auto& dash : Dashed(line)) {
        for (std::size_t i = 0; i < dash.size(); ++i) {
          ViewFigures shapes;
          const ViewPoint a = t.Map(dash[i]);
          const bool end = i == 0 || i + 1 == dash.size();
          if ((end && cap_ == 2) || (!end && join_ == 2)) AddDisc(shapes, a, half);
          if (i + 1 < dash.size()) {
            const ViewPoint b = t.Map(dash[i + 1]);
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > 0) {
              const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
              const double nx = -uy * half, ny = ux * half;
              const double before = i == 0 && cap_ == 3 ? half : 0;
              const double after = i + 2 == dash.size() && cap_ == 3 ? half : 0;
              const ViewPoint s{a.x - ux * before, a.y - uy * before}, e{b.x + ux * after, b.y + uy * after};
              shapes.push_back({{s.x + nx, s.y + ny}, {e.x + nx, e.y + ny}, {e.x - nx, e.y - ny}, {s.x - nx, s.y - ny}});
              if (i + 2 < dash.size() && join_ != 2) {
                const ViewPoint c = t.Map(dash[i + 2]);
                const double len2 = std::hypot(c.x - b.x, c.y - b.y);
                if (len2 > 0) {
                  const double mx = -(c.y - b.y) / len2 * half, my = (c.x - b.x) / len2 * half;
                  shapes.push_back({b, {b.x + nx, b.y + ny}, {b.x + mx, b.y + my}});
                  shapes.push_back({b, {b.x - nx, b.y - ny}, {b.x - mx, b.y - my}});
                }
              }
            }
          }
          for (const auto& shape : shapes) PaintFigures({shape}, false, pen_, 0);
        }
        if (dash.size() == 1 && cap_ == 2) {
          ViewFigures dot;
          AddDisc(dot, t.Map(dash[0]), half);
          PaintFigures(dot, false, pen_, 0);
        }
      }
    }
  }
  void PaintShape(const std::vector<Figure>& figures) {
    if (mode_ == 2 || mode_ == 3) Fill(figures, rule_ == 1);
    if (mode_ == 1 || mode_ == 3) Stroke(figures);
    if (mode_ < 1 || mode_ > 3) Note("paint mode " + std::to_string(mode_));
  }
  Figure& Open() {
    if (path_.empty() || path_.back().closed) path_.push_back(Figure{{current_}, false});
    return path_.back();
  }
  void LineTo(ViewPoint p) {
    Open().points.push_back(p);
    current_ = p;
  }
  void CurveTo(ViewPoint c1, ViewPoint c2, ViewPoint e) {
    const ViewPoint s = current_;
    Figure& f = Open();
    for (int i = 1; i <= kCurveSteps; ++i) {
      const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
      f.points.push_back({u * u * u * s.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                          u * u * u * s.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y});
    }
    current_ = e;
  }

  // ---- images ---------------------------------------------------------------------------------------------
  // Paints the pixels of a width x height source placed by imageToDevice; `source` answers a pixel's colour
  // or that it is not painted.
  void DrawRaster(const Affine& imageToDevice, int width, int height,
                  const std::function<bool(int, int, ViewPoint, ViewRgb&)>& source) {
    const Affine toView = imageToDevice.Then(ToView());
    Affine back;
    if (width <= 0 || height <= 0 || !toView.Invert(back)) return;
    Affine deviceBack;
    if (!ToView().Invert(deviceBack)) return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const ViewPoint corner : {ViewPoint{0, 0}, ViewPoint{double(width), 0}, ViewPoint{0, double(height)},
                                   ViewPoint{double(width), double(height)}}) {
      const ViewPoint p = toView.Map(corner);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const int left = std::max(0, Whole(std::floor(x0))), top = std::max(0, Whole(std::floor(y0)));
    const int right = std::min(page_->raster.Width(), Whole(std::ceil(x1)));
    const int bottom = std::min(page_->raster.Height(), Whole(std::ceil(y1)));
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (!InClip(x, y)) continue;
        const ViewPoint uv = back.Map({x + 0.5, y + 0.5});
        if (!(uv.x >= 0 && uv.y >= 0 && uv.x < width && uv.y < height)) continue;
        ViewRgb c;
        if (source(static_cast<int>(uv.x), static_cast<int>(uv.y), deviceBack.Map({x + 0.5, y + 0.5}), c)) {
          page_->raster.Set(x, y, c);
        }
      }
    }
  }
  static bool Bit(const std::uint8_t* rows, std::size_t rowBytes, int u, int v) {
    return ((rows[v * rowBytes + u / 8] >> (7 - u % 8)) & 1) != 0;
  }
  // An image's matrix takes a device point, as an offset from the image origin (x, y), to image pixels: a
  // 1200-pixel row stretched over 4300 device pixels carries 1200 / 4300. Its inverse places the image.
  Affine Placement(const char* matrix) const {
    const auto& m = Values(matrix);
    Affine toImage, toDevice;
    if (m.size() != 6) return {};
    toImage = {m[0], m[1], m[2], m[3], m[4], m[5]};
    if (!toImage.Invert(toDevice)) return {0, 0, 0, 0, V("x"), V("y")};
    toDevice.e += V("x");
    toDevice.f += V("y");
    return toDevice;
  }

  void Image() {
    const int width = static_cast<int>(V("width")), height = static_cast<int>(V("height"));
    if (V("data") != 2) return Note("image without data");
    const int kind = static_cast<int>(V("kind")), bpc = static_cast<int>(V("bpc"));
    const int compression = static_cast<int>(V("compression"));
    const auto [bytes, size] = Bytes("image", true);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (pixels > kMaxImagePixels) return Note("image larger than the viewer draws");
    std::vector<std::uint8_t> rgb;
    if (compression == 4 || kind == 5) {
      const std::string fault = DecodeJpeg(bytes, size, width, height, rgb);
      if (!fault.empty()) return Note(fault);
    } else {
      // Palette: inline for kinds 8-11, AV's for 15.
      std::vector<std::uint8_t> palette;
      int entry = 0;
      if (kind >= 8 && kind <= 11) {
        const auto [p, n] = Bytes("palette");
        palette.assign(p, p + n);
        entry = V("entries") > 0 ? static_cast<int>(n / V("entries")) : 0;
      } else if (kind == 15) {
        palette = palette_;
        entry = paletteEntry_;
      } else if (kind != 3 && kind != 4) {
        return Note("image colour kind " + std::to_string(kind));
      }
      const bool indexed = !palette.empty() || kind >= 8;
      if (indexed && entry != 1 && entry != 3) return Note("image palette layout");
      const int components = kind == 4 ? 3 : 1;
      std::vector<std::uint8_t> decoded;
      const std::uint8_t* samples = bytes;
      std::size_t available = size;
      if (compression == 8) {
        if (bpc != 8) return Note("lossless image of " + std::to_string(bpc) + "-bit samples");
        const std::string fault = view_DecodeLossless(bytes, size, width, height, components, decoded);
        if (!fault.empty()) return Note("lossless image data: " + fault);
        samples = decoded.data();
        available = decoded.size();
      } else if (compression != 1) {
        return Note("image compression " + std::to_string(compression));
      }
      if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) return Note("image of " + std::to_string(bpc) + "-bit samples");
      const std::size_t rowBytes = (static_cast<std::size_t>(width) * bpc * components + 7) / 8;
      if (available < rowBytes * height) return Note("image data shorter than its rows");
      rgb.assign(pixels * 3, 0);
      for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
          std::uint8_t out[3];
          for (int k = 0; k < components; ++k) {
            const std::size_t bit = (static_cast<std::size_t>(u) * components + k) * bpc;
            const unsigned raw = (samples[v * rowBytes + bit / 8] >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
            out[k] = static_cast<std::uint8_t>(indexed ? raw : raw * 255 / ((1u << bpc) - 1));
          }
          std::uint8_t* to = rgb.data() + (static_cast<std::size_t>(v) * width + u) * 3;
          if (indexed) {
            const std::size_t at = static_cast<std::size_t>(out[0]) * entry;
            if (at + entry > palette.size()) return Note("image index outside its palette");
            for (int k = 0; k < 3; ++k) to[k] = entry == 3 ? palette[at + k] : GreyLightness(palette[at]);
          } else {
            for (int k = 0; k < 3; ++k) to[k] = components == 3 ? out[k] : GreyLightness(out[0]);
          }
        }
      }
    }
    const auto [mask, maskSize] = Bytes("image mask", true);
    const std::size_t maskRow = (static_cast<std::size_t>(width) + 7) / 8;
    const bool masked = mask != nullptr && maskSize >= maskRow * height;
    if (mask != nullptr && !masked) Note("image mask shorter than its rows");
    DrawRaster(Placement("matrix"), width, height, [&](int u, int v, ViewPoint, ViewRgb& c) {
      if (masked && !Bit(mask, maskRow, u, v)) return false;
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(v) * width + u) * 3;
      c = DeviceOrder(p);
      return true;
    });
  }

  void MaskImage() {
    const int width = static_cast<int>(V("width")), height = static_cast<int>(V("height"));
    const auto [bits, size] = Bytes("mask image", true);
    const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
    if (bits == nullptr || size < row * height) return Note("mask image shorter than its rows");
    const bool polarity = V("polarity") != 0;
    DrawRaster(Placement("matrix"), width, height, [&](int u, int v, ViewPoint device, ViewRgb& c) {
      return Bit(bits, row, u, v) != polarity && PaintAt(brush_, 1, device, c);
    });
  }

  // ---- glyphs ---------------------------------------------------------------------------------------------
  void DrawGlyph(const std::vector<std::uint8_t>& record, ViewPoint at) {
    if (record.size() < 8) return Note("glyph record too short");
    const std::uint8_t* r = record.data();
    const std::uint32_t header = BigEndian(r, 4);
    if ((header & kGlyphBitmap) != 0) {
      if ((header & kGlyphCompressed) != 0) return Note("compressed glyph bitmap");
      if (record.size() < 18) return Note("glyph record too short");
      const double ox = FloatAt(r + 4), oy = FloatAt(r + 8);
      const int height = static_cast<int>(BigEndian(r + 12, 2)), width = static_cast<int>(BigEndian(r + 14, 2));
      const std::size_t row = r[16];
      if (18 + row * height > record.size() || row * 8 < static_cast<std::size_t>(width)) {
        return Note("glyph bitmap larger than its record");
      }
      DrawRaster(Affine{1, 0, 0, 1, at.x + ox, at.y + oy}, width, height, [&](int u, int v, ViewPoint device, ViewRgb& c) {
        return Bit(r + 18, row, u, v) && PaintAt(brush_, 1, device, c);
      });
      return;
    }
    const std::size_t points = BigEndian(r + 4, 2), operations = BigEndian(r + 6, 2);
    const bool real = (header & kGlyphReal) != 0;
    const std::size_t pointBytes = real ? 8 : 4;
    if (8 + points * pointBytes + (operations + 1) / 2 > record.size()) return Note("glyph outline larger than its record");
    std::size_t next = 0;
    const auto point = [&]() -> ViewPoint {
      if (next >= points) throw std::string("glyph outline uses more points than it holds");
      const std::uint8_t* p = r + 8 + next++ * pointBytes;
      if (real) return {at.x + FloatAt(p), at.y + FloatAt(p + 4)};
      return {at.x + static_cast<std::int16_t>(BigEndian(p, 2)) / 64.0,
              at.y + static_cast<std::int16_t>(BigEndian(p + 2, 2)) / 64.0};
    };
    const std::uint8_t* ops = r + 8 + points * pointBytes;
    const ViewPoint saved = current_;
    std::vector<Figure> saveFigures;
    saveFigures.swap(path_);
    try {
      for (std::size_t i = 0; i < operations; ++i) {
        const int op = (ops[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0xF;
        if (op == 1) {
          current_ = point();
          path_.push_back(Figure{{current_}, false});
        } else if (op == 2) {
          LineTo(point());
        } else if (op == 4) {
          const ViewPoint c1 = point(), c2 = point(), e = point();
          CurveTo(c1, c2, e);
        } else if (op == 5) {
          if (!path_.empty()) path_.back().closed = true;
        } else if (op == 6) {
          break;
        } else {
          throw std::string("glyph outline operation " + std::to_string(op));
        }
      }
      Fill(path_, false);
    } catch (const std::string& fault) {
      Note(fault);
    }
    path_.swap(saveFigures);
    current_ = saved;
  }
  void DrawStored(std::uint32_t offset, ViewPoint at) {
    const auto it = glyphs_.find(offset);
    if (it == glyphs_.end()) return Note("glyph drawn from an offset where none was stored");
    DrawGlyph(it->second, at);
  }
  std::vector<std::uint8_t> Record() const {
    const auto [p, n] = Bytes("glyph", true);
    return p == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(p, p + n);
  }

  void Run(bool oneAdvance) {
    // Bit 3 of the font id marks italic; bold sets bits 4 and 5 (or all of 4-7).
    const int id = fontId_;
    const int style = (((id >> 4) & 3) == 3 ? 1 : 0) | ((id & 8) != 0 ? 2 : 0);
    const auto& codes = Values("codes");
    // The face decides how its codes read: Shift-JIS in a Japanese face, Windows-1252 bytes in the others.
    const bool shiftJis = IsShiftJisFace(id);
    FT_Face face = fonts_.Face(style | (shiftJis ? Fonts::kJapanese : 0));
    if (face == nullptr || face->units_per_EM == 0) return Note("device font (no free face found)");
    // The font matrix's first row is the glyph's x axis in device pixels, along the line; its second row the
    // glyph's vertical, which text output sends pointing down the glyph (an upright face at 20 points and 600 dpi
    // is 166.7, 0, 0, 166.7) and the fax cover pointing up (166.7, 0, 0, -166.7): the glyph's top is taken to
    // lie on a reader's side of the line either way (a face is never mirrored). The page transform then takes
    // device pixels to the picture, so a page turned for N-up or a booklet turns its glyphs with it.
    const Affine t = ToView();
    const double unit = 1.0 / face->units_per_EM;
    // Up from a line along (a, b) in device space, y down: (b, -a).
    const bool rowUp = fontMatrix_[2] * fontMatrix_[1] - fontMatrix_[3] * fontMatrix_[0] > 0;
    const double upX = rowUp ? fontMatrix_[2] : -fontMatrix_[2], upY = rowUp ? fontMatrix_[3] : -fontMatrix_[3];
    const Affine glyph{fontMatrix_[0] * unit, fontMatrix_[1] * unit, upX * unit, upY * unit, 0, 0};
    const Affine turned = glyph.Then(Affine{t.a, t.b, t.c, t.d, 0, 0});  // font units (y up) to picture pixels
    const double pixels = std::sqrt(std::fabs(turned.a * turned.d - turned.b * turned.c)) * face->units_per_EM;
    if (!(pixels > 0)) return Note("device-font run without a font size");
    if (!(pixels <= kMaxTextPixels)) return Note("device-font run larger than the viewer draws");
    // FreeType sizes the face to the em on the picture and then turns, slants or stretches the sized glyph by the
    // rest (the matrix in FreeType's y-up raster space).
    const double k = pixels * unit;
    const double rest[4] = {turned.a / k, turned.c / k, -turned.b / k, -turned.d / k};
    double reach = 0;
    for (double v : rest) reach = std::max(reach, std::fabs(v));
    if (!(reach * pixels * 2 <= kMaxGlyphSide)) return Note("device-font glyph larger than the viewer draws");
    Affine back;
    if (!t.Invert(back) || pixels < 1 ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72) != 0) {
      return;
    }
    // Upright: the rest only scales each axis, each the right way round.
    constexpr double kNoTurn = 1e-9;
    // Half turned (a page upside down on its sheet): the upright glyph is drawn turned point for point about its
    // origin's pixel corner, so that such a page is the upright one read from the other side, hinted alike.
    const bool level = std::fabs(rest[1]) < kNoTurn && std::fabs(rest[2]) < kNoTurn;
    const bool halfTurn = level && rest[0] < 0 && rest[3] < 0;
    const bool upright = level && ((rest[0] > 0 && rest[3] > 0) || halfTurn);
    FT_Matrix matrix;
    FT_Fixed* entries[4] = {&matrix.xx, &matrix.xy, &matrix.yx, &matrix.yy};
    for (int i = 0; i < 4; ++i) {
      *entries[i] = static_cast<FT_Fixed>(std::lround((halfTurn ? -rest[i] : rest[i]) * 65536));
    }
    const auto& advances = Values("advances");
    ViewPoint pen{V("x"), V("y")};
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) {
        pen.x += oneAdvance ? V("advance") : (i - 1 < advances.size() ? advances[i - 1] : 0);
      }
      const auto code = static_cast<std::uint32_t>(codes[i]);
      const char32_t character = shiftJis ? FromShiftJis(code) : FromAnsi(code);
      if (shiftJis && character == 0) {
        Note("device-font code " + std::to_string(code) + " names no character");
        continue;
      }
      // An upright glyph is fitted to the pixel grid by the face's hints for black and white and drawn at the
      // pixel nearest its origin: every stem of a size then takes the same whole number of pixels, so that a line
      // reads even at a low resolution (an unhinted glyph moved by its origin's fraction of a pixel gives a stem one
      // pixel here and two beside it); a letter moves by at most half a pixel, never further along the line. A
      // turned or slanted glyph, which the hints do not follow, is drawn unhinted at the pixel below its origin,
      // moved by the origin's fraction, so that it ends where its advance says.
      const ViewPoint origin = t.Map(pen);
      const double whole[2] = {upright ? std::round(origin.x) : std::floor(origin.x),
                               upright ? std::round(origin.y) : std::floor(origin.y)};
      FT_Vector fraction{static_cast<FT_Pos>(std::lround((origin.x - whole[0]) * 64)),
                         static_cast<FT_Pos>(std::lround((whole[1] - origin.y) * 64))};
      FT_Set_Transform(face, &matrix, upright ? nullptr : &fraction);
      const FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO | (upright ? 0 : FT_LOAD_NO_HINTING);
      if (FT_Load_Char(face, character, load) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (bm.pixel_mode != FT_PIXEL_MODE_MONO) continue;
      const int left = Whole(whole[0]) + face->glyph->bitmap_left;
      const int top = Whole(whole[1]) - face->glyph->bitmap_top;
      // Turned by half a turn, the pixel [x, x + 1) right of the origin lands on [-x - 1, -x) left of it.
      const int turnX = 2 * Whole(whole[0]) - 1, turnY = 2 * Whole(whole[1]) - 1;
      for (unsigned v = 0; v < bm.rows; ++v) {
        for (unsigned u = 0; u < bm.width; ++u) {
          int x = left + static_cast<int>(u), y = top + static_cast<int>(v);
          if (halfTurn) {
            x = turnX - x;
            y = turnY - y;
          }
          if (((bm.buffer[v * bm.pitch + u / 8] >> (7 - u % 8)) & 1) == 0) continue;
          if (x < 0 || y < 0 || x >= page_->raster.Width() || y >= page_->raster.Height() || !InClip(x, y)) continue;
          ViewRgb c;
          if (PaintOver(brush_, 1, back, x, y, c)) page_->raster.Set(x, y, c);
        }
      }
    }
    FT_Set_Transform(face, nullptr, nullptr);
  }

  // ---- the operators --------------------------------------------------------------------------------------
  void SetPaint(const std::string& code) {
    const int target = static_cast<int>(V("target"));
    if (target != 1 && target != 2) return Note("colour target " + std::to_string(target));
    Paint p;
    p.colour = Colour("colour");
    p.ox = V("x");
    p.oy = V("y");
    if (code == "AN" || code == "An") {
      p.kind = Paint::kHatch;
      p.hatch = static_cast<int>(V("hatch"));
    } else if (code == "AO" || code == "Ao" || code == "AP") {
      p.width = static_cast<int>(V("width"));
      p.height = static_cast<int>(V("height"));
      const auto [b, n] = Bytes(code == "AP" ? "pixels" : "bits");
      const std::size_t need = code == "AP" ? static_cast<std::size_t>(p.width) * p.height * (V("kind") == 4 ? 3 : 1)
                                            : (static_cast<std::size_t>(p.width) + 7) / 8 * p.height;
      if (p.width <= 0 || p.height <= 0 || b == nullptr || n < need) return Note("pattern shorter than its rows");
      p.kind = code == "AP" ? Paint::kColour : Paint::kMono;
      if (code == "AP" && V("kind") != 4) {
        for (std::size_t i = 0; i < need; ++i) p.bits.insert(p.bits.end(), 3, GreyLightness(b[i]));
      } else {
        p.bits.assign(b, b + need);
      }
    }
    (target == 1 ? pen_ : brush_) = std::move(p);
  }

  void Operator(const std::string& code) {
    if (code == "Ec") return BeginPage();
    if (code == "AA") {
      for (int i = 0; i < 6; ++i) orientation_[i] = static_cast<int>(V(i == 0 ? "m11" : i == 1 ? "m12" : i == 2 ? "m21" : i == 3 ? "m22" : i == 4 ? "dx" : "dy"));
      return;
    }
    if (code == "AV") {
      const auto [p, n] = Bytes("palette");
      palette_.assign(p, p + n);
      paletteEntry_ = V("entries") > 0 ? static_cast<int>(n / V("entries")) : 0;
      return;
    }
    if (code == "Db") {
      for (int i = 0; i < 6; ++i) fontMatrix_[i] = V("matrix", i);
      return;
    }
    if (code == "DA") {
      fontId_ = static_cast<int>(V("font"));
      return;
    }
    if (code == "DL" || code == "DH") {
      glyphs_[static_cast<std::uint32_t>(code == "DL" ? V("units") * 64 : V("offset"))] = Record();
      return;
    }
    if (!page_) return;  // drawing outside a page has nowhere to go
    if (code == "Aa") {
      transform_ = {V("matrix", 0), V("matrix", 1), V("matrix", 2), V("matrix", 3), V("matrix", 4), V("matrix", 5)};
      pageTransform_ = true;
    } else if (code == "AB" || code == "Ab") {
      Figure r{{{V("left"), V("top")}, {V("right"), V("top")}, {V("right"), V("bottom")}, {V("left"), V("bottom")}}, true};
      clip_.clear();
      view_CoverMask(ViewFiguresOf({r}), false, page_->raster.Width(), page_->raster.Height(), clip_);
    } else if (code == "AC") {
      clip_.clear();
      view_CoverMask(ViewFiguresOf(path_), rule_ == 1, page_->raster.Width(), page_->raster.Height(), clip_);
      path_.clear();
    } else if (code == "AR") {
      clip_.clear();
    } else if (code == "AD" || code == "Ad") {
      lineWidth_ = V("width");
    } else if (code == "AE") {
      cap_ = static_cast<int>(V("cap"));
    } else if (code == "AF") {
      join_ = static_cast<int>(V("join"));
    } else if (code == "AH" || code == "Ah") {
      dashes_ = V("kind") == 6 ? Values("lengths") : std::vector<double>();
      dashOffset_ = V("offset");
    } else if (code == "AJ") {
      rule_ = static_cast<int>(V("rule"));
    } else if (code == "AK") {
      mode_ = static_cast<int>(V("mode"));
    } else if (code == "AL") {
      const int kind = static_cast<int>(V("kind")), op = static_cast<int>(V("code"));
      if (!(kind == 1 && op == 13) && !(kind == 2 && (op == 204 || op == 0xB8 || op == 0xE2 || op == 0xF0))) {
        Note("raster operation " + std::to_string(kind) + ":" + std::to_string(op) + " (drawn as a copy)");
      }
    } else if (code == "AM" || code == "AN" || code == "An" || code == "AO" || code == "Ao" || code == "AP") {
      SetPaint(code);
    } else if (code == "AQ") {
      const int target = static_cast<int>(V("target"));
      if (target == 1 || target == 2) {
        opaque_[target - 1] = V("mode") == 1;
        background_[target - 1] = Colour("colour");
      }
    } else if (code == "BA") {
      path_.clear();
    } else if (code == "BB" || code == "Bb") {
      current_ = Pt("x", "y");
      path_.push_back(Figure{{current_}, false});
    } else if (code == "BP" || code == "Bp") {
      const auto& p = Values("points");
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) LineTo({p[i], p[i + 1]});
    } else if (code == "B0") {
      const auto& p = Values("deltas");
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) LineTo({current_.x + p[i], current_.y + p[i + 1]});
    } else if (code == "BU" || code == "Bu") {
      const auto& p = Values("points");
      for (std::size_t i = 0; i + 5 < p.size(); i += 6) CurveTo({p[i], p[i + 1]}, {p[i + 2], p[i + 3]}, {p[i + 4], p[i + 5]});
    } else if (code == "BC") {
      if (!path_.empty()) {
        path_.back().closed = true;
        current_ = path_.back().points.front();
      }
    } else if (code == "BD") {
      PaintShape(path_);
      path_.clear();
    } else if (code == "CG" || code == "Cg") {
      const double x0 = V("x0"), y0 = V("y0"), x1 = V("x1"), y1 = V("y1");
      PaintShape({Figure{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true}});
    } else if (code == "Cc") {
      const double start = V("start"), end = V("end");
      const bool whole = std::fabs(end - start) >= 360;
      Figure f{{}, whole};
      const int steps = kEllipseSteps;
      for (int i = 0; i <= (whole ? steps - 1 : steps); ++i) {
        const double angle = (start + (whole ? 360.0 : end - start) * i / steps) * kPi / 180;
        f.points.push_back({V("cx") + V("rx") * std::cos(angle), V("cy") - V("ry") * std::sin(angle)});
      }
      PaintShape({f});
    } else if (code == "Cq") {
      Image();
    } else if (code == "Cp") {
      MaskImage();
    } else if (code == "DE") {
      DrawGlyph(Record(), Pt("x", "y"));
    } else if (code == "DM" || code == "Dm") {
      DrawStored(static_cast<std::uint32_t>(V("units") * 64), Pt("x", "y"));
    } else if (code == "DI" || code == "Di") {
      DrawStored(static_cast<std::uint32_t>(V("offset")), Pt("x", "y"));
    } else if (code == "DC" || code == "Dc" || code == "DD" || code == "Dd") {
      Run(code == "DC" || code == "Dc");
    } else if (code == "Eg") {
      Note("form drawn by name");
    } else if (code == "ED") {
      EndPage();
    }
    // The rest (job and page values, comments, miter limit, output and form registration) changes no pixel.
  }

  const std::vector<unsigned char>& data_;
  const JobViewOptions& options_;
  std::vector<JobViewPage>& pages_;
  const JobItem* item_ = nullptr;
  double jobDpi_;
  double scale_ = 1;
  std::unique_ptr<JobViewPage> page_;
  bool monochrome_ = false;  // the page prints in grey
  Affine transform_;
  bool pageTransform_ = false;
  int orientation_[6] = {1, 0, 0, 1, 0, 0};
  std::vector<std::uint8_t> clip_;  // empty: the whole page
  Paint pen_, brush_;
  bool opaque_[2] = {false, false};
  ViewRgb background_[2] = {{255, 255, 255}, {255, 255, 255}};
  double lineWidth_ = 1;
  int cap_ = 1, join_ = 1;
  std::vector<double> dashes_;
  double dashOffset_ = 0;
  int rule_ = 1, mode_ = 2;
  std::vector<Figure> path_;
  ViewPoint current_{0, 0};
  std::vector<std::uint8_t> palette_;
  int paletteEntry_ = 0;
  int fontId_ = 0;
  double fontMatrix_[6] = {0, 0, 0, 0, 0, 0};
  std::map<std::uint32_t, std::vector<std::uint8_t>> glyphs_;
  Fonts fonts_;
};

}  // namespace

int jobview_DrawJob(const std::vector<unsigned char>& data, const JobViewOptions& options,
                    std::vector<JobViewPage>& pages, std::string* error) {
  Viewer viewer(data, options, pages);
  const int status = jobdump_ReadStream(data, [&](const JobItem& item) { viewer.Item(item); }, error);
  viewer.Finish();
  return status;
}
