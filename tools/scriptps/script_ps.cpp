// The drawing-script converter: the script's lines read as the host reads them, drawn as PostScript with the
// page flipped so that the script's top-left points are used as they stand.
#include "tools/scriptps/script_ps.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/script.h"
#include "host/script_reader.h"

namespace {

// Bounds each of the two counts and their product, so one script line expands to at most 10000
// runs of its command.
constexpr int kMaxRepeat = 10000;
// Limits a generated photo's sides. At the limit the RGB copy takes 16384 * 16384 * 3 = 805306368
// bytes.
constexpr int kMaxImageSide = 16384;

// Prolog procedures, so that each drawing call is one short line.
constexpr char kProlog[] =
    "/T { moveto show } bind def\n"
    "/TC { moveto dup stringwidth pop -2 div 0 rmoveto show } bind def\n"
    "/TR { moveto dup stringwidth pop neg 0 rmoveto show } bind def\n"
    "/E { newpath matrix currentmatrix 5 1 roll 4 2 roll translate scale 0 0 1 0 360 arc setmatrix } bind def\n";

// Components run from 0 to 255, as ReadColour enforces. Equality lets SetColour skip a colour that
// is already set.
struct Colour {
  int r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// The DC's objects as the script selects them (a new DC has the black one-pixel pen and the white brush).
struct DrawState {
  // With the pen off, Paint skips the outline but the width and colour are kept.
  bool pen = true;
  double penWidth = 0;  // 0: one device pixel
  Colour penColour;
  // These hold PostScript's own codes, not the script's word order. 1 is round for both.
  int cap = 1, join = 1;
  bool brush = true;
  Colour brushColour{255, 255, 255};
  std::string font;  // PostScript name; empty until a font is chosen
  double fontSize = 0;
  Colour textColour;
  int align = 0;  // 0 left, 1 centre, 2 right
  double x = 0, y = 0;  // current position
};

// What the current page's graphics state holds already.
struct PageState {
  // False makes the next SetColour write its colour whatever the colour field holds.
  bool colourSet = false;
  Colour colour;
  // -1 matches no valid width, cap or join, so the first stroke on a page writes all three.
  double lineWidth = -1;
  int cap = -1, join = -1;
  std::string font;
  double fontSize = 0;
};

// Writes a number for PostScript with six significant digits, so 0.1 + 0.2 comes out as 0.3.
// Values next to zero, negative zero included, become a plain 0.
std::string Num(double v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", std::fabs(v) < 1e-9 ? 0.0 : v);
  return text;
}

// Reads the script line by line and appends PostScript to out_. Setting commands change only
// state_. Drawing commands compare it with page_, which mirrors what the PostScript page has in
// force, and write just the differences before the shape. Both must stay in step: an operator that
// changes the graphics state outside a gsave needs a matching change in page_.
class Converter {
 public:
  // Both arguments are held by reference and must outlive the converter.
  Converter(const ScriptPsOptions& options, ScriptPsResult& result) : options_(options), result_(result) {}

  bool Run(const std::string& script)
  {
    // The page count is known only after the last line, so the header says atend and the trailer
    // gives it.
    out_ << "%!PS-Adobe-3.0\n%%Creator: scriptps\n%%Pages: (atend)\n%%BoundingBox: 0 0 "
         << Num(std::ceil(options_.pageWidth)) << ' ' << Num(std::ceil(options_.pageHeight))
         << "\n%%EndComments\n%%BeginProlog\n"
         << kProlog << "%%EndProlog\n%%BeginSetup\n<< /PageSize [" << Num(options_.pageWidth) << ' '
         << Num(options_.pageHeight) << "] >> setpagedevice\n%%EndSetup\n";
    // A page is open before the first line is read, so an empty script still gives one blank page.
    BeginPage();
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      line_ = number;
      // A fresh reader for each line drops the previous tokens, read position and error.
      in_ = ScriptReader{};
      // A line without tokens is skipped. The first failure ends the conversion, and
      // result_.program is not assigned on that path.
      if (!script_Tokenize(line, in_.tokens, in_.error) || (!in_.tokens.empty() && !Command(false))) {
        result_.error = "line " + std::to_string(number) + ": " + in_.error;
        return false;
      }
    }
    EndPage();
    out_ << "%%Trailer\n%%Pages: " << result_.pages << "\n%%EOF\n";
    result_.program = out_.str();
    return true;
  }

 private:
  // ---- reading ------------------------------------------------------------------------------------------
  // Points as the host passes them to GDI: in tenths of a point.
  bool Point(double& out)
  {
    // Rounds to one decimal: 12.34 becomes 12.3, and a half goes away from zero, so 0.25 becomes
    // 0.3.
    if (!in_.Number(out)) return false;
    out = std::round(out * 10) / 10;
    return true;
  }
  // Reading stops at the first bad value and may leave the earlier components changed. That does
  // no harm, because the failure ends the whole conversion.
  bool ReadColour(Colour& c) { return in_.Integer(c.r, 0, 255) && in_.Integer(c.g, 0, 255) && in_.Integer(c.b, 0, 255); }
  bool Choice(const std::vector<std::string>& names, int& out)
  {
    std::string word;
    if (!in_.Word(word)) return false;
    const auto it = std::find(names.begin(), names.end(), word);
    if (it == names.end()) return in_.Fail("\"" + word + "\" is not known here");
    // The result is the word's place in the caller's list, so the order of that list carries the
    // meaning.
    out = static_cast<int>(it - names.begin());
    return true;
  }

  // ---- pages and state ----------------------------------------------------------------------------------
  void BeginPage()
  {
    ++result_.pages;
    // The last page's grestore dropped its colour, line settings and font, so nothing may be
    // assumed set. state_ is kept: the pen, brush and font carry over to the new page and are
    // written again when first used.
    page_ = PageState{};
    // On a page 792 high, a script y of 100 lands at 792 - 100 = 692 from the bottom. The gsave is
    // closed in EndPage.
    out_ << "%%Page: " << result_.pages << ' ' << result_.pages << "\ngsave 0 " << Num(options_.pageHeight)
         << " translate 1 -1 scale\n";
  }
  void EndPage() { out_ << "grestore showpage\n"; }
  void SetColour(const Colour& c)
  {
    if (page_.colourSet && page_.colour == c) return;
    page_.colourSet = true;
    page_.colour = c;
    // PostScript takes components from 0 to 1, so 128 becomes 0.501961.
    out_ << Num(c.r / 255.0) << ' ' << Num(c.g / 255.0) << ' ' << Num(c.b / 255.0) << " setrgbcolor\n";
  }
  void SetLine()
  {
    if (page_.lineWidth != state_.penWidth) out_ << Num(state_.penWidth) << " setlinewidth\n";
    if (page_.cap != state_.cap) out_ << state_.cap << " setlinecap\n";
    if (page_.join != state_.join) out_ << state_.join << " setlinejoin\n";
    page_.lineWidth = state_.penWidth;
    page_.cap = state_.cap;
    page_.join = state_.join;
    SetColour(state_.penColour);
  }
  // Fills with the brush and outlines with the pen, as GDI paints a shape; either may be absent.
  void Paint(const std::string& fill, const std::string& stroke)
  {
    // The fill goes first so that the outline stays visible on top of it. An empty string means
    // the shape has no such part.
    if (!fill.empty() && state_.brush) {
      SetColour(state_.brushColour);
      out_ << fill << '\n';
    }
    if (!stroke.empty() && state_.pen) {
      SetLine();
      out_ << stroke << '\n';
    }
  }

  // ---- commands -----------------------------------------------------------------------------------------
  bool Command(bool repeated)
  {
    std::string command;
    if (!in_.Word(command)) return false;
    bool ok = true;
    double a = 0, b = 0, c = 0, d = 0;
    if (command == "page") {
      EndPage();
      BeginPage();
    } else if (command == "save") {
      // Nothing is written for save or restore. The copy covers the script's state, current
      // position included, and after a restore the next drawing command writes whatever then
      // differs from page_.
      saved_.push_back(state_);
    } else if (command == "restore") {
      if (saved_.empty()) return in_.Fail("restore without a save");
      state_ = saved_.back();
      saved_.pop_back();
    } else if (command == "pen") {
      ok = Pen();
    } else if (command == "brush") {
      ok = Brush();
    } else if (command == "font") {
      ok = Font();
    } else if (command == "textcolor") {
      ok = ReadColour(state_.textColour);
    } else if (command == "align") {
      int vertical = 0;
      // The horizontal word's index goes straight into align and later picks the show procedure in
      // Text. The vertical word is only checked.
      ok = Choice({"left", "center", "right"}, state_.align) && Choice({"baseline"}, vertical);
      if (!ok) in_.error += " (the converter places text by its baseline only)";
    } else if (command == "bkmode") {
      int mode = 0;
      ok = Choice({"transparent"}, mode);
      if (!ok) in_.error += " (opaque text boxes are not converted)";
    } else if (command == "text") {
      std::string text;
      // The && chain means Text runs only when both coordinates and the string were read.
      ok = Point(a) && Point(b) && in_.Word(text) && Text(a + dx_, b + dy_, text);
    } else if (command == "rect" || command == "ellipse" || command == "line") {
      ok = Point(a) && Point(b) && Point(c) && Point(d);
      // The cell offset is zero outside a repeat. It is added to both corners, so the size does
      // not change.
      a += dx_, b += dy_, c += dx_, d += dy_;
      // Rect operators take a corner and a size: 10 20 110 70 becomes 10 20 100 50.
      const std::string box = Num(a) + ' ' + Num(b) + ' ' + Num(c - a) + ' ' + Num(d - b);
      // E takes the centre and the radii: 10 20 110 70 becomes 60 45 50 25. It puts the matrix
      // back before the stroke, so the outline is equally thick all round even when the radii
      // differ.
      const std::string oval = Num((a + c) / 2) + ' ' + Num((b + d) / 2) + ' ' + Num((c - a) / 2) + ' ' +
                               Num((d - b) / 2) + " E";
      if (ok && command == "rect") {
        Paint(box + " rectfill", box + " rectstroke");
      } else if (ok && command == "ellipse") {
        Paint(oval + " fill", oval + " stroke");
      } else if (ok) {
        Paint("", "newpath " + Num(a) + ' ' + Num(b) + " moveto " + Num(c) + ' ' + Num(d) + " lineto stroke");
        // The end of a line becomes the current position, so a following lineto continues from it.
        state_.x = c, state_.y = d;
      }
    } else if (command == "moveto" || command == "lineto") {
      ok = Point(a) && Point(b);
      a += dx_, b += dy_;
      if (ok && command == "lineto") {
        Paint("", "newpath " + Num(state_.x) + ' ' + Num(state_.y) + " moveto " + Num(a) + ' ' + Num(b) +
                      " lineto stroke");
      }
      // The position is stored with the cell offset included. Repeating lineto 5 5 over three
      // columns 10 apart therefore draws to x 5, 15 and 25, each from the previous end.
      state_.x = a, state_.y = b;
    } else if (command == "image") {
      ok = Image();
    } else if (command == "repeat" && !repeated) {
      ok = Repeat();
    } else {
      return in_.Fail("\"" + command + "\" is not converted");
    }
    // Output may already have been written by now, but a failure here discards the program. After
    // a repeat the read position stands past the last cell's values, so the same test works for
    // it.
    if (ok && in_.More()) return in_.Fail("\"" + in_.tokens[in_.next] + "\" is one value too many");
    return ok;
  }

  bool Pen()
  {
    if (in_.More() && in_.tokens[in_.next] == "none") {
      ++in_.next;
      state_.pen = false;
      return true;
    }
    double width = 0;
    Colour colour;
    // Values go into locals first, so state_ changes only once the whole line has been accepted.
    if (!in_.Number(width) || width < 0 || width > 1000 || !ReadColour(colour)) return in_.Fail("pen WIDTH R G B [solid] [cap] [join]");
    int style = 0, cap = 0, join = 0;
    // The optional words are positional: a cap needs solid before it, and a join needs a cap
    // before it.
    if (in_.More() && !Choice({"solid"}, style)) return in_.Fail("only solid pens are converted");
    // GDI's round, square and flat ends; round, bevel and miter joins.
    if (in_.More() && !Choice({"round", "square", "flat"}, cap)) return false;
    if (in_.More() && !Choice({"round", "bevel", "miter"}, join)) return false;
    // Translates list positions into PostScript codes: flat is at 2 and gives cap 0, square at 1
    // gives 2. Left-out words keep index 0, which is round. Changing the word lists above means
    // changing these tables too.
    constexpr int kPsCaps[] = {1, 2, 0}, kPsJoins[] = {1, 2, 0};
    state_.pen = true;
    // A width below 0.05 rounds to 0 and so draws as the one-pixel line.
    state_.penWidth = std::round(width * 10) / 10;
    state_.penColour = colour;
    state_.cap = kPsCaps[cap];
    state_.join = kPsJoins[join];
    return true;
  }

  bool Brush()
  {
    int kind = 0;
    if (!Choice({"none", "solid"}, kind)) return in_.Fail("brush solid R G B | none (hatches are not converted)");
    state_.brush = kind == 1;
    // With none no colour is read, and the earlier one stays stored.
    return kind == 0 || ReadColour(state_.brushColour);
  }

  bool Font()
  {
    std::string face;
    double size = 0;
    if (!in_.Word(face) || !in_.Number(size) || size <= 0 || size > 1000) return in_.Fail("font FACE SIZE [bold] [italic]");
    bool bold = false, italic = false;
    while (in_.More()) {
      int flag = 0;
      // The two flags may come in either order, and repeating one changes nothing.
      if (!Choice({"bold", "italic"}, flag)) return false;
      (flag == 0 ? bold : italic) = true;
    }
    ScriptPsFont font;
    if (!Resolve(face, bold, italic, font)) return in_.Fail("no font file is found for \"" + face + "\"");
    // Each PostScript name is listed once, in order of first use, however often the script selects
    // it.
    if (std::none_of(result_.fonts.begin(), result_.fonts.end(),
                     [&](const ScriptPsFont& f) { return f.postscriptName == font.postscriptName; })) {
      result_.fonts.push_back(font);
    }
    state_.font = font.postscriptName;
    // The host asks for a character height of the size in tenths of a point: an em of the size.
    state_.fontSize = std::round(size * 10) / 10;
    return true;
  }

  // The face as fontconfig matches it, which is how the host's font engine finds its files.
  static bool Resolve(const std::string& face, bool bold, bool italic, ScriptPsFont& font)
  {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch. Matching picks the closest installed font,
    // so an unknown face normally gives a substitute rather than a failure.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    // The strings FcPatternGetString returns belong to match, so they are copied into font before
    // match is destroyed.
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                       FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch;
    if (found) {
      font.file = reinterpret_cast<const char*>(file);
      font.postscriptName = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
    // An empty name would leave findfont nothing to look up, so it counts as not found.
    return found && !font.postscriptName.empty();
  }

  bool Text(double x, double y, const std::string& text)
  {
    if (state_.font.empty()) return in_.Fail("text before a font is chosen");
    std::string literal = "(";
    for (const char c : text) {
      // The cast matters where char is signed, since bytes above 0x7F would otherwise be negative.
      // One such byte drops the whole string, yet true is returned so the conversion goes on.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        // The program shows text in the fonts' standard encoding only: other text is left out, and said so.
        result_.omitted.push_back("line " + std::to_string(line_) + ": text other than printable ASCII is left out");
        out_ << "% " << result_.omitted.back() << '\n';
        return true;
      }
      // Brackets and backslashes have meaning inside a PostScript string, so a(b is written as
      // (a\(b).
      if (c == '(' || c == ')' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += ')';
    // Both name and size are baked into the font matrix, so a change in either needs a new
    // makefont.
    if (page_.font != state_.font || page_.fontSize != state_.fontSize) {
      // The page is flipped; the font is flipped back.
      out_ << '/' << state_.font << " findfont [" << Num(state_.fontSize) << " 0 0 " << Num(-state_.fontSize)
           << " 0 0] makefont setfont\n";
      page_.font = state_.font;
      page_.fontSize = state_.fontSize;
    }
    SetColour(state_.textColour);
    // Indexed by align: left, centre, right. Centred text at 72 100 gives (Hi) 72 100 TC.
    constexpr const char* kShow[] = {" T\n", " TC\n", " TR\n"};
    out_ << literal << ' ' << Num(x) << ' ' << Num(y) << kShow[state_.align];
    return true;
  }

  // image L T R B photo W H SEED: the host's seeded photo; image L T R B bmp FILE: a 24-bit BMP, read as the host
  // reads it. The pixels go inline after the image operator.
  bool Image()
  {
    double left = 0, top = 0, right = 0, bottom = 0;
    int kind = 0;
    if (!Point(left) || !Point(top) || !Point(right) || !Point(bottom)) return false;
    if (!Choice({"photo", "bmp"}, kind)) return in_.Fail("only photo and bmp images are converted");
    HostDib picture;
    if (kind == 0) {
      int width = 0, height = 0, seed = 0;
      if (!in_.Integer(width, 1, kMaxImageSide) || !in_.Integer(height, 1, kMaxImageSide) ||
          !in_.Integer(seed, 0, 1 << 30)) {
        return false;
      }
      host_MakePhoto(width, height, static_cast<unsigned>(seed), picture.bits);
      // Filling in the header lets the code below treat a photo and a BMP alike.
      picture.info.bmiHeader.biWidth = width;
      picture.info.bmiHeader.biHeight = height;
    } else {
      std::string path, why;
      if (!in_.Word(path)) return false;
      if (!host_ReadBmp(path, picture, why)) return in_.Fail(why);
    }
    const int width = picture.info.bmiHeader.biWidth, height = picture.info.bmiHeader.biHeight;
    const std::string& dib = picture.bits;
    // The picture's rows go bottom-up in blue, green, red, padded to 4 bytes; PostScript takes them top-down in
    // red, green, blue.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // Output rows have no padding, unlike the source rows: at width 5 a source row takes 16 bytes
    // and an output row 15.
    std::string rgb(static_cast<std::size_t>(width) * height * 3, '\0');
    for (int y = 0; y < height; ++y) {
      // The first output row comes from the last stored one: with height 3, y = 0 reads row 2.
      const char* from = dib.data() + static_cast<std::size_t>(height - 1 - y) * row;
      char* to = rgb.data() + static_cast<std::size_t>(y) * width * 3;
      for (int x = 0; x < width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    }
    left += dx_, right += dx_, top += dy_, bottom += dy_;
    page_.colourSet = false;  // the colour space changes inside the save
    // The scale makes the picture a unit square. As the page is already flipped, the image matrix
    // needs no flip of its own: the first row lands at the top.
    out_ << "gsave " << Num(left) << ' ' << Num(top) << " translate " << Num(right - left) << ' ' << Num(bottom - top)
         << " scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width " << width << " /Height " << height
         << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" << width << " 0 0 " << height
         << " 0 0] /DataSource currentfile >> image\n";
    // The interpreter takes the data right after the single newline that follows image, and
    // exactly width * height * 3 bytes of it. No other output may come in between. The program can
    // hold zero bytes, so its length must come from the string's size.
    out_.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
    out_ << "\ngrestore\n";
    return true;
  }

  // repeat COLUMNS ROWS DX DY COMMAND...: the command at each cell, moved as the host moves its transform.
  bool Repeat()
  {
    int columns = 0, rows = 0;
    double stepX = 0, stepY = 0;
    if (!in_.Integer(columns, 1, kMaxRepeat) || !in_.Integer(rows, 1, kMaxRepeat) || !Point(stepX) || !Point(stepY)) {
      return false;
    }
    // Each count alone may be 10000, so the product can reach 100000000, which still fits a 32-bit
    // long.
    if (static_cast<long>(columns) * rows > kMaxRepeat) return in_.Fail("a repeat draws at most 10000 times");
    if (!in_.More()) return in_.Fail("repeat needs one command");
    const std::size_t command = in_.next;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // The command is parsed again from its first token for each cell, going along a row before
        // the next one. Changes it makes to state_ carry over from cell to cell.
        in_.next = command;
        dx_ = c * stepX;
        dy_ = r * stepY;
        const bool ok = Command(true);
        // Cleared before the result is tested, so no later command is drawn with a leftover
        // offset.
        dx_ = dy_ = 0;
        if (!ok) return false;
      }
    }
    return true;
  }

  const ScriptPsOptions& options_;
  ScriptPsResult& result_;
  // The program is gathered here and handed to the result only when the whole script has
  // succeeded.
  std::ostringstream out_;
  ScriptReader in_;
  int line_ = 0;  // of the script, from 1
  DrawState state_;
  // The stack runs across pages, so a save on one page can be restored on a later one.
  std::vector<DrawState> saved_;
  PageState page_;
  double dx_ = 0, dy_ = 0;  // the cell of a repeat
};

}  // namespace

// Any earlier content of result is dropped first. On failure the program is empty and error names
// the line, while pages and fonts keep what was gathered up to then.
bool sps_ConvertScript(const std::string& script, const ScriptPsOptions& options, ScriptPsResult& result)
{
  result = ScriptPsResult{};
  Converter converter(options, result);
  if (converter.Run(script)) return true;
  result.program.clear();
  return false;
}

// Gives one line for each font, tying the name used with findfont to its file, in the form /Name
// (path) ; and in the order of the list. An empty list gives an empty string.
std::string sps_FontMap(const std::vector<ScriptPsFont>& fonts)
{
  std::string map;
  for (const ScriptPsFont& f : fonts) map += '/' + f.postscriptName + " (" + f.file + ") ;\n";
  return map;
}
