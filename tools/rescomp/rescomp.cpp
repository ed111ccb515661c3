// rescomp: compiles resource sources (strings, dialogs, menus, bitmaps, icons, raw data) into a resource
// container (.xrs) or into a C++ source that embeds the container in a module. See README.md for the language.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/resource.h"

namespace {

namespace fs = std::filesystem;

// Turns resource source text into one binary container. Tokenize cuts each source into a flat
// token list, and Statement reads that list by recursive descent, the leading word choosing the
// branch; finished resources go through Add, while strings wait in tables of their own per
// language. Includes recurse through CompileFile into the same Compiler, so defines, colour
// tables, the current language and the icon counter carry on from file to file. Container has to
// run after the last CompileFile, since it cuts the strings into blocks, sorts the resources and
// lays out the bytes. Errors travel as exceptions up to main, which writes output only after
// compilation has succeeded.
constexpr int kMaxIncludeDepth = 32;
constexpr std::uint32_t kMaxOrdinal = 0xFFFF;
constexpr std::uint32_t kStringsPerBlock = 16;
// A string's length is stored in a 16-bit count in front of its text, so this is the most code
// units one string can hold.
constexpr std::size_t kMaxStringLength = 0xFFFF;
constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kIcoHeader = 6;
constexpr std::size_t kIcoEntry = 16;
constexpr std::size_t kBytesPerLine = 16;

// Symbolic values a source may use in style, flag and id expressions (Windows values).
struct Symbol {
  const char* name;
  std::uint32_t value;
};
// Term searches this table only after the DEFINE names, so a source can override an entry. Some
// values hold several bits: DS_SHELLFONT is 0x48, which is DS_SETFONT | DS_FIXEDSYS, so "NOT
// DS_SHELLFONT" clears both.
constexpr Symbol kSymbols[] = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
    {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
    {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
    {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100},
    {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400}, {"WS_EX_CONTROLPARENT", 0x10000},
    {"WS_EX_STATICEDGE", 0x20000},
    {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
    {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800}, {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
    {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80},
    {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_LEFTNOWORDWRAP", 0xC},
    {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11},
    {"SS_ETCHEDFRAME", 0x12}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200},
    {"SS_SUNKEN", 0x1000},
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_MULTIPLESEL", 0x8}, {"LBS_OWNERDRAWFIXED", 0x10},
    {"LBS_HASSTRINGS", 0x40}, {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800},
    {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
    {"TBS_HORZ", 0x0}, {"TBS_AUTOTICKS", 0x1}, {"TBS_VERT", 0x2}, {"TBS_BOTH", 0x8}, {"TBS_NOTICKS", 0x10},
    {"UDS_WRAP", 0x1}, {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_ALIGNLEFT", 0x8},
    {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
    {"LVS_ICON", 0x0}, {"LVS_REPORT", 0x1}, {"LVS_SMALLICON", 0x2}, {"LVS_LIST", 0x3}, {"LVS_SINGLESEL", 0x4},
    {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_OWNERDATA", 0x1000}, {"LVS_NOCOLUMNHEADER", 0x4000},
    {"LVS_NOSORTHEADER", 0x8000},
    {"TVS_HASBUTTONS", 0x1}, {"TVS_HASLINES", 0x2}, {"TVS_LINESATROOT", 0x4}, {"TVS_SHOWSELALWAYS", 0x20},
    {"TVS_CHECKBOXES", 0x100},
};

struct MenuFlag {
  const char* name;
  std::uint16_t value;
};
// INACTIVE and DISABLED are two spellings of the same bit. Words are compared whole, so the order
// of the entries does not matter, even for MENUBREAK and MENUBARBREAK.
constexpr MenuFlag kMenuFlags[] = {
    {"GRAYED", MF_GRAYED}, {"INACTIVE", MF_DISABLED}, {"DISABLED", MF_DISABLED}, {"CHECKED", MF_CHECKED},
    {"MENUBARBREAK", MF_MENUBARBREAK}, {"MENUBREAK", MF_MENUBREAK}, {"HELP", MF_HELP}, {"DEFAULT", MF_DEFAULT},
};

// An error in the source or the output, whose text already starts with the file, and the line
// where one is known; main only adds the program name.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Text ----

std::u16string Utf8ToUtf16(const std::string& s, const std::string& where)
{
  // Decodes one code point per turn and throws on a bad lead byte, a bad continuation byte or a
  // sequence cut off by the end of the text. Empty input gives an empty result.
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte. 0 marks a byte that cannot start a sequence, such as a
    // stray continuation byte 0x80 to 0xBF.
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) throw Failure(where + ": text is not UTF-8");
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For E2 82 AC this starts with 2, and the loop makes it 0x82 and then 0x20AC.
    char32_t c = n == 1 ? b : (b & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) throw Failure(where + ": text is not UTF-8");
      c = (c << 6) | (t & 0x3F);
    }
    i += n;
    // Code points above 0xFFFF need a surrogate pair. U+1F600 becomes 0xF600 after the
    // subtraction; its upper part 0x3D gives 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// ---- Tokens ----

enum class Tok { End, Word, Number, Text, Bar };

// For kinds other than Number the number field is 0. The position is kept with each token because
// errors are mostly found while parsing, long after the line counter has moved on.
struct Token {
  Tok kind;
  std::string text;      // a word, or the UTF-8 of a text literal
  std::int64_t number;
  std::string where;     // "file:line"
};

// Scans the source once, left to right, and ends the list with one End token, which the parser
// relies on as a stop that it can look at any number of times. Whitespace only separates tokens,
// and line breaks have no meaning beyond that, except that they end a // comment and may not occur
// inside a text.
std::vector<Token> Tokenize(const std::string& source, const std::string& file)
{
  std::vector<Token> out;
  int line = 1;
  std::size_t i = 0;
  auto where = [&] { return file + ":" + std::to_string(line); };
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const std::size_t end = source.find("*/", i + 2);
      if (end == std::string::npos) throw Failure(where() + ": comment does not end");
      // A block comment is skipped in one jump, so its line breaks are counted here; without this,
      // later error positions would be too low.
      line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                                          source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
      i = end + 2;
    } else if (c == '|') {
      out.push_back({Tok::Bar, "|", 0, where()});
      ++i;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        // A literal has to close on the line where it opened. Long texts are written as several
        // adjacent literals, which Compiler::Text joins.
        if (i >= source.size() || source[i] == '\n') throw Failure(where() + ": text does not end");
        char d = source[i++];
        if (d == '"') break;
        if (d != '\\') {
          text += d;
          continue;
        }
        if (i >= source.size()) throw Failure(where() + ": text does not end");
        d = source[i++];
        switch (d) {
          case 'n': text += '\n'; break;
          case 'r': text += '\r'; break;
          case 't': text += '\t'; break;
          case '\\': text += '\\'; break;
          case '"': text += '"'; break;
          case 'u': {
            if (i + 4 > source.size()) throw Failure(where() + ": bad \\u escape");
            const unsigned long v = std::stoul(source.substr(i, 4), nullptr, 16);
            i += 4;
            // Encode the code unit as UTF-8 (surrogates are not expected in sources).
            if (v < 0x80) {
              text += static_cast<char>(v);
            } else if (v < 0x800) {
              text += static_cast<char>(0xC0 | (v >> 6));
              text += static_cast<char>(0x80 | (v & 0x3F));
            } else {
              text += static_cast<char>(0xE0 | (v >> 12));
              text += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
              text += static_cast<char>(0x80 | (v & 0x3F));
            }
            break;
          }
          default: throw Failure(where() + ": unknown escape \\" + std::string(1, d));
        }
      }
      out.push_back({Tok::Text, text, 0, where()});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && i + 1 < source.size() &&
                                                               std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
      std::size_t used = 0;
      std::int64_t v = 0;
      try {
        // Base 0 lets the prefix choose the base: 0x10 is 16, 010 is octal 8, 10 is ten. A value
        // outside 64 bits throws and is reported as a bad number. A minus sign counts only
        // directly before a digit, so "3 -1" is two numbers and not a subtraction.
        v = std::stoll(source.substr(i, 24), &used, 0);
      } catch (const std::exception&) {
        throw Failure(where() + ": bad number");
      }
      out.push_back({Tok::Number, source.substr(i, used), v, where()});
      i += used;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
      // '#' is accepted only as the first character, which makes "#include" a single word.
      std::size_t j = i + 1;
      while (j < source.size() && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) ++j;
      out.push_back({Tok::Word, source.substr(i, j - i), 0, where()});
      i = j;
    } else {
      throw Failure(where() + ": unexpected character '" + std::string(1, c) + "'");
    }
  }
  out.push_back({Tok::End, "", 0, file + ":" + std::to_string(line)});
  return out;
}

// ---- Resources being built ----

// A type or name: an ordinal, or an upper-case name.
struct Key {
  // 0 means that the key is a name and not a number, which is why Compiler::Name refuses id 0 in a
  // source.
  std::uint16_t ordinal = 0;
  std::u16string name;
  bool operator<(const Key& o) const
  {
    // When just one side is an ordinal, that side sorts first, so 5 comes before "ABC". Past this
    // line both sides are of one kind, and the numbers or the names decide.
    if ((ordinal == 0) != (o.ordinal == 0)) return ordinal != 0;  // ordinals first
    return ordinal != o.ordinal ? ordinal < o.ordinal : name < o.name;
  }
  bool operator==(const Key& o) const { return ordinal == o.ordinal && name == o.name; }
};

// Type, name and language together identify a resource: the same id may appear once per language.
struct Resource {
  Key type;
  Key name;
  std::uint16_t language;
  std::vector<std::uint8_t> data;
};

// Little-endian byte writer.
struct Writer {
  // Offsets stored in a resource count from the start of this buffer, so each resource that uses
  // offsets is built in a Writer of its own.
  std::vector<std::uint8_t> bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  // Keeps the low 16 bits and drops the rest without an error, so callers check the range first.
  void U16(std::uint32_t v)
  {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v)
  {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::u16string& s)
  {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  // Pads with zeros up to a multiple of n, measured from the start of the buffer and not from the
  // last item written.
  void Align(std::size_t n)
  {
    while (bytes.size() % n != 0) U8(0);
  }
  void Put32(std::size_t at, std::uint32_t v)
  {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

// One CONTROL as parsed, before its strings have offsets. Either text is set, possibly to an empty
// string, or the control shows an image and textOrdinal holds its id.
struct DialogControl {
  std::uint32_t id = 0, style = 0, exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string className;
  std::optional<std::u16string> text;
  std::uint16_t textOrdinal = 0;
};

// One line of a menu. The tree is kept as a flat list in source order, where depth alone tells
// which popup an item belongs to; separators have no text and, like popups, keep id 0.
struct MenuItem {
  std::uint32_t id = 0;
  std::uint16_t flags = 0;
  std::uint16_t depth = 0;
  std::optional<std::u16string> text;
};

class Compiler {
 public:
  explicit Compiler(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}

  void CompileFile(const fs::path& path, int depth)
  {
    // Sources given on the command line have depth 0, so 32 levels of includes are allowed. This
    // is also what stops a file that includes itself, since nothing remembers which files were
    // already read.
    if (depth > kMaxIncludeDepth) throw Failure(path.string() + ": includes nest too deep");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path.string() + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string source = ss.str();
    // A UTF-8 byte order mark is removed because Tokenize would refuse its first byte as an
    // unexpected character.
    if (source.size() >= 3 && source.compare(0, 3, "\xEF\xBB\xBF") == 0) source.erase(0, 3);
    // The path is made absolute and normalised, so a file reached by two relative spellings is
    // listed once in the dependency file.
    dependencies_.insert(fs::absolute(path).lexically_normal().string());
    // The parser remembers the folder of this file, so names in it are looked up next to it and
    // not next to the file that included it.
    Parser p{Tokenize(source, path.string()), 0, path.parent_path()};
    while (p.Peek().kind != Tok::End) Statement(p, depth);
  }

  std::vector<std::uint8_t> Container();
  const std::set<std::string>& Dependencies() const { return dependencies_; }

 private:
  struct Parser {
    std::vector<Token> tokens;
    std::size_t at;
    fs::path folder;
    const Token& Peek() const { return tokens[at]; }
    // Does not move past the End token, so Peek always has a token to return. The reference stays
    // valid while the Parser lives, because the token list is not changed after Tokenize.
    const Token& Next()
    {
      const Token& t = tokens[at];
      if (t.kind != Tok::End) ++at;
      return t;
    }
    bool IsWord(const char* w) const { return Peek().kind == Tok::Word && Peek().text == w; }
    void Expect(const char* w)
    {
      if (!IsWord(w)) throw Failure(Peek().where + ": expected " + w);
      Next();
    }
  };

  std::int64_t Term(Parser& p)
  {
    const Token& t = p.Next();
    if (t.kind == Tok::Number) return t.number;
    // The mask cuts the complement to 32 bits, so the result stays a non-negative value in 64 bits
    // and can pass the range check in Unsigned.
    if (t.kind == Tok::Word && t.text == "NOT") return ~Term(p) & 0xFFFFFFFFll;
    if (t.kind == Tok::Word) {
      // DEFINE names win over the built-in symbols. Symbol values widen from unsigned 32 bits, so
      // WS_POPUP (0x80000000) stays positive here.
      if (auto d = defines_.find(t.text); d != defines_.end()) return d->second;
      for (const Symbol& s : kSymbols) {
        if (t.text == s.name) return s.value;
      }
      throw Failure(t.where + ": unknown name " + t.text);
    }
    throw Failure(t.where + ": expected a number");
  }

  // term ('|' term)*; "a | NOT b" clears b's bits, as in the usual resource language.
  std::int64_t Expr(Parser& p)
  {
    const bool notFirst = p.IsWord("NOT");
    std::int64_t v = Term(p);
    // With NOT in front there are no earlier bits to clear, so the term is read but counts as 0:
    // "NOT WS_VISIBLE | WS_CHILD" gives just WS_CHILD.
    if (notFirst) v = 0;
    while (p.Peek().kind == Tok::Bar) {
      p.Next();
      if (p.IsWord("NOT")) {
        p.Next();
        // Works from left to right on the bits gathered so far. WS_CHILD | WS_VISIBLE | NOT
        // WS_VISIBLE goes from 0x50000000 to 0x40000000, while a WS_VISIBLE placed after the NOT
        // would set the bit again.
        v &= ~Term(p);
      } else {
        v |= Term(p);
      }
    }
    return v;
  }

  std::uint32_t Unsigned(Parser& p, std::uint64_t max, const char* what)
  {
    // The position is copied before Expr moves on, so an error points at the start of the value
    // and not at the token after it.
    const std::string where = p.Peek().where;
    const std::int64_t v = Expr(p);
    if (v < 0 || static_cast<std::uint64_t>(v) > max) throw Failure(where + ": " + what + " out of range");
    return static_cast<std::uint32_t>(v);
  }

  std::int16_t Coordinate(Parser& p)
  {
    const std::string where = p.Peek().where;
    const std::int64_t v = Expr(p);
    // Checked before narrowing: -32768 to 32767 pass, and anything else is an error instead of a
    // wrapped position.
    if (v < INT16_MIN || v > INT16_MAX) throw Failure(where + ": coordinate out of range");
    return static_cast<std::int16_t>(v);
  }

  // One or more adjacent text literals, joined.
  std::u16string Text(Parser& p)
  {
    if (p.Peek().kind != Tok::Text) throw Failure(p.Peek().where + ": expected a text");
    std::string joined;
    // Joins the UTF-8 first and converts once, reporting the position of the first literal. It
    // takes literals for as long as they follow one another, so two separate texts in a row cannot
    // be told apart by this method.
    std::string where = p.Peek().where;
    while (p.Peek().kind == Tok::Text) joined += p.Next().text;
    return Utf8ToUtf16(joined, where);
  }

  // An id or a name: a number (or a defined name) is an ordinal, any other word or a text is a name.
  Key Name(Parser& p)
  {
    const Token& t = p.Peek();
    Key k;
    // Only DEFINE names count as numbers here, not the built-in symbols. A word used before its
    // DEFINE therefore becomes a resource name without any error, so the DEFINE has to come first.
    if (t.kind == Tok::Text || (t.kind == Tok::Word && !defines_.count(t.text))) {
      std::u16string n = t.kind == Tok::Text ? Text(p) : Utf8ToUtf16(p.Next().text, t.where);
      if (n.empty()) throw Failure(t.where + ": empty name");
      // Names are stored in upper case so that "Logo" and "LOGO" are the same resource. Only a to
      // z are changed; other letters keep their case.
      for (char16_t& c : n) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      }
      k.name = n;
    } else {
      k.ordinal = static_cast<std::uint16_t>(Unsigned(p, kMaxOrdinal, "id"));
      if (k.ordinal == 0) throw Failure(t.where + ": id 0 is not allowed");
    }
    return k;
  }

  fs::path FindFile(const Parser& p, const std::string& name, const std::string& where)
  {
    // The folder of the asking file comes first, then the -I folders in command-line order; the
    // first regular file found is used.
    std::vector<fs::path> tries{p.folder / name};
    for (const std::string& d : includeDirs_) tries.push_back(fs::path(d) / name);
    for (const fs::path& f : tries) {
      // With an error code, a path that cannot be examined counts as not found and the search goes
      // on, instead of an exception ending it.
      std::error_code ec;
      if (fs::is_regular_file(f, ec)) return f;
    }
    throw Failure(where + ": file not found: " + name);
  }

  std::vector<std::uint8_t> ReadFile(const Parser& p, const std::string& name, const std::string& where)
  {
    const fs::path f = FindFile(p, name, where);
    // Files pulled in as data are recorded like sources, so that a build which reads the
    // dependency file notices when a picture or icon changes.
    dependencies_.insert(fs::absolute(f).lexically_normal().string());
    std::ifstream in(f, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void Add(Key type, Key name, std::vector<std::uint8_t> data, const std::string& where)
  {
    // Compares against the current language, so a translation repeats the same ids after another
    // LANGUAGE statement. Strings do not come this way; AddString does its own check for
    // duplicates.
    for (const Resource& r : resources_) {
      if (r.type == type && r.name == name && r.language == language_) {
        throw Failure(where + ": resource defined twice");
      }
    }
    resources_.push_back({std::move(type), std::move(name), language_, std::move(data)});
  }

  static Key Ordinal(std::uint16_t v)
  {
    Key k;
    k.ordinal = v;
    return k;
  }

  // Reads one whole statement and leaves the parser on the first token after it. It recurses
  // through CompileFile for #include, where depth grows by one.
  void Statement(Parser& p, int depth)
  {
    const Token t = p.Next();
    if (t.kind != Tok::Word) throw Failure(t.where + ": expected a statement");
    const std::string& w = t.text;
    if (w == "#include") {
      if (p.Peek().kind != Tok::Text) throw Failure(t.where + ": #include needs a file name");
      // The included file is compiled completely before this one goes on, and a LANGUAGE statement
      // in it stays in force after the return.
      CompileFile(FindFile(p, p.Next().text, t.where), depth + 1);
    } else if (w == "DEFINE") {
      const Token& name = p.Next();
      if (name.kind != Tok::Word) throw Failure(name.where + ": DEFINE needs a name");
      const std::string n = name.text;
      // The expression is evaluated before the entry is written, so a DEFINE can build on its own
      // earlier value, and a repeated DEFINE replaces the old one. The value is fixed now; later
      // changes to names used in it have no effect.
      defines_[n] = Expr(p);
    } else if (w == "LANGUAGE") {
      // Applies to the resources and strings that follow, until the next LANGUAGE. It starts as 0.
      language_ = static_cast<std::uint16_t>(Unsigned(p, kMaxOrdinal, "language"));
    } else if (w == "STRING") {
      AddString(p, t.where);
    } else if (w == "STRINGTABLE") {
      p.Expect("BEGIN");
      while (!p.IsWord("END")) {
        if (p.Peek().kind == Tok::End) throw Failure(t.where + ": STRINGTABLE does not end");
        AddString(p, p.Peek().where);
      }
      p.Next();
    } else if (w == "BITMAP") {
      Key name = Name(p);
      const std::string where = p.Peek().where;
      std::vector<std::uint8_t> bmp = ReadFile(p, FileName(p), where);
      // The file needs at least its 14-byte file header and a BITMAPINFOHEADER, and has to start
      // with "BM".
      if (bmp.size() < kBmpFileHeader + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M') {
        throw Failure(where + ": not a BMP file");
      }
      // Bitmap resources begin at the info header, so the 14 bytes of file header are dropped.
      Add(Ordinal(XRS_TYPE_BITMAP), std::move(name), {bmp.begin() + kBmpFileHeader, bmp.end()}, where);
    } else if (w == "ICON") {
      Key name = Name(p);
      const std::string where = p.Peek().where;
      AddIcon(std::move(name), ReadFile(p, FileName(p), where), where);
    } else if (w == "RCDATA" || w == "RESOURCE") {
      Key type = w == "RCDATA" ? Ordinal(XRS_TYPE_RCDATA) : Name(p);
      Key name = Name(p);
      const std::string where = p.Peek().where;
      if (p.IsWord("BEGIN")) {
        p.Next();
        Writer data;
        while (!p.IsWord("END")) {
          if (p.Peek().kind == Tok::Text) {
            // Inline texts go in as their UTF-8 bytes with no terminator; a source that needs one
            // writes a 0 after the text.
            for (char c : p.Next().text) data.U8(static_cast<std::uint8_t>(c));
          } else {
            // Each expression gives one byte from 0 to 255, so "1 2" is two bytes but "1 | 2" is
            // the single byte 3. At the end of the file this call throws, which ends an unclosed
            // block.
            data.U8(static_cast<std::uint8_t>(Unsigned(p, 0xFF, "byte")));
          }
        }
        p.Next();
        Add(std::move(type), std::move(name), std::move(data.bytes), where);
      } else {
        Add(std::move(type), std::move(name), ReadFile(p, FileName(p), where), where);
      }
    } else if (w == "COLORS") {
      ColourTable(p, t.where);
    } else if (w == "PICTURE") {
      Picture(p, t.where);
    } else if (w == "DIALOG") {
      Dialog(p, t.where);
    } else if (w == "MENU") {
      Menu(p, t.where);
    } else {
      throw Failure(t.where + ": unknown statement " + w);
    }
  }

  using ColourArray = std::array<std::uint32_t, 256>;

  // COLOR "<c>" <0xRRGGBB>: the colour of character c in `colours`.
  void ColourLine(Parser& p, const std::string& where, ColourArray& colours)
  {
    p.Next();
    const std::string key = p.Peek().kind == Tok::Text ? p.Next().text : std::string();
    // The size counts bytes, so a character outside ASCII, which takes two or more bytes in UTF-8,
    // is refused.
    if (key.size() != 1) throw Failure(where + ": COLOR takes one character");
    colours[static_cast<std::uint8_t>(key[0])] = Unsigned(p, 0xFFFFFF, "colour");
  }

  // COLORS <name> BEGIN (COLOR "<c>" <0xRRGGBB>)... END: a colour table that pictures take by name.
  void ColourTable(Parser& p, const std::string& where)
  {
    const Token& name = p.Next();
    if (name.kind != Tok::Word) throw Failure(where + ": COLORS needs a name");
    const std::string n = name.text;
    p.Expect("BEGIN");
    // Characters without a COLOR line keep colour 0, black.
    ColourArray colours{};
    while (!p.IsWord("END")) {
      if (!p.IsWord("COLOR")) throw Failure(p.Peek().where + ": COLOR expected in COLORS " + n);
      ColourLine(p, where, colours);
    }
    p.Next();
    // A second table of the same name replaces the first. Pictures already compiled are not
    // affected, because Picture copies the table.
    colourTables_[n] = colours;
  }

  // PICTURE BITMAP|ICON <id> BEGIN [COLORS <name>] (COLOR "<c>" <0xRRGGBB>)... "<row>"... END: an 8-bit
  // picture whose pixel bytes are the row characters (colour-table entry n is the colour of character n, 256
  // entries; COLORS starts from a named table, COLOR lines set single entries). Rows are written top-down and
  // must be of one width. An icon takes magenta (0xFF00FF) pixels as transparent.
  void Picture(Parser& p, const std::string& where)
  {
    const bool icon = p.IsWord("ICON");
    if (!icon && !p.IsWord("BITMAP")) throw Failure(where + ": PICTURE BITMAP or PICTURE ICON expected");
    p.Next();
    Key name = Name(p);
    p.Expect("BEGIN");
    ColourArray colours{};
    std::vector<std::string> rows;
    if (p.IsWord("COLORS")) {
      p.Next();
      const Token& table = p.Next();
      const auto found = table.kind == Tok::Word ? colourTables_.find(table.text) : colourTables_.end();
      if (found == colourTables_.end()) throw Failure(where + ": unknown COLORS table");
      // A copy, so COLOR lines in this picture leave the shared table as it was. COLORS is
      // accepted only right after BEGIN, so it cannot overwrite single entries set earlier.
      colours = found->second;
    }
    while (!p.IsWord("END")) {
      if (p.Peek().kind == Tok::End) throw Failure(where + ": PICTURE does not end");
      if (p.IsWord("COLOR")) {
        ColourLine(p, where, colours);
        continue;
      }
      if (p.Peek().kind != Tok::Text) throw Failure(p.Peek().where + ": a row text expected");
      // Each literal is a row of its own; adjacent ones are not joined here as they are in Text.
      // COLOR lines may also come between or after rows, since colours are applied only after END.
      rows.push_back(p.Next().text);
      if (rows.back().empty() || rows.back().size() != rows.front().size()) {
        throw Failure(where + ": PICTURE rows must be of one non-zero width");
      }
    }
    p.Next();
    if (rows.empty() || rows.size() > 0x2000 || rows.front().size() > 0x1000) throw Failure(where + ": bad PICTURE size");
    const std::uint32_t width = static_cast<std::uint32_t>(rows.front().size());
    const std::uint32_t height = static_cast<std::uint32_t>(rows.size());
    // Bitmap rows are padded to 4 bytes: a width of 5 gives a stride of 8. The mask takes one bit
    // per pixel, padded the same way, so a width of 5 gives 4 bytes and a width of 33 gives 8.
    const std::uint32_t stride = (width + 3) / 4 * 4;
    const std::uint32_t maskStride = (width + 31) / 32 * 4;
    Writer dib;
    // The fields of a 40-byte BITMAPINFOHEADER in their fixed order: one plane, 8 bits per pixel,
    // no compression, 256 colours.
    dib.U32(40);
    dib.U32(width);
    // An icon image states twice its height, because the colour rows and the mask rows count as
    // one picture.
    dib.U32(icon ? height * 2 : height);
    dib.U16(1);
    dib.U16(8);
    dib.U32(0);
    dib.U32(stride * height + (icon ? maskStride * height : 0));
    dib.U32(0);
    dib.U32(0);
    dib.U32(256);
    dib.U32(0);
    for (std::uint32_t c : colours) dib.U32(c);  // 0x00RRGGBB is the RGBQUAD byte order blue, green, red, 0
    auto transparent = [&](char c) { return icon && colours[static_cast<std::uint8_t>(c)] == 0xFF00FF; };
    // Rows are written from last to first, because a positive height means a bottom-up bitmap. The
    // condition tests and then decrements, so the unsigned counter visits height - 1 down to 0 and
    // stops without wrapping.
    for (std::uint32_t r = height; r-- > 0;) {
      // Transparent pixels get index 0, which is black unless the source sets that entry. Where
      // the mask keeps the background, black leaves it unchanged.
      for (char c : rows[r]) dib.U8(transparent(c) ? 0 : static_cast<std::uint8_t>(c));
      // Aligning to the buffer start equals aligning to the stride here, because the header and
      // palette before the rows take 40 + 1024 = 1064 bytes, a multiple of 4.
      dib.Align(4);
    }
    if (!icon) {
      Add(Ordinal(XRS_TYPE_BITMAP), std::move(name), std::move(dib.bytes), where);
      return;
    }
    for (std::uint32_t r = height; r-- > 0;) {
      std::vector<std::uint8_t> mask(maskStride, 0);
      for (std::uint32_t x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1. A set bit
        // means transparent.
        if (transparent(rows[r][x])) mask[x / 8] = static_cast<std::uint8_t>(mask[x / 8] | (0x80 >> (x % 8)));
      }
      dib.bytes.insert(dib.bytes.end(), mask.begin(), mask.end());
    }
    // Wraps the image in a one-image ICO file in memory, so AddIcon can treat drawn icons exactly
    // like icons read from disk.
    Writer ico;
    ico.U16(0);
    ico.U16(1);
    ico.U16(1);
    // The directory holds the size in one byte each, where a width or height of 256 is written as
    // 0, which is what the cast makes of it.
    ico.U8(static_cast<std::uint8_t>(width));
    ico.U8(static_cast<std::uint8_t>(height));
    ico.U8(0);
    ico.U8(0);
    ico.U16(1);
    ico.U16(8);
    ico.U32(static_cast<std::uint32_t>(dib.bytes.size()));
    // The image follows the header and the single directory entry, at 6 + 16 = 22.
    ico.U32(static_cast<std::uint32_t>(kIcoHeader + kIcoEntry));
    ico.bytes.insert(ico.bytes.end(), dib.bytes.begin(), dib.bytes.end());
    AddIcon(std::move(name), ico.bytes, where);
  }

  std::string FileName(Parser& p)
  {
    if (p.Peek().kind != Tok::Text) throw Failure(p.Peek().where + ": expected a file name");
    return p.Next().text;
  }

  // Files the string under the language in force now, so the same id may be used once per
  // language. Blocks are not formed until Container, so ids may come in any order.
  void AddString(Parser& p, const std::string& where)
  {
    const std::uint32_t id = Unsigned(p, kMaxOrdinal, "string id");
    std::u16string text = Text(p);
    // In a string block a length of 0 stands for an id with no string, so an empty text could not
    // be told from a missing one.
    if (text.empty()) throw Failure(where + ": an empty string is a missing string; leave it out");
    if (text.size() > kMaxStringLength) throw Failure(where + ": string too long");
    auto& table = strings_[language_];
    // emplace leaves an existing entry alone and reports it, which is how a repeated id is
    // noticed.
    if (!table.emplace(id, std::move(text)).second) throw Failure(where + ": string " + std::to_string(id) + " defined twice");
  }

  // Splits an ICO file into one icon resource per image and a group resource under the given name
  // that lists them. Callers name only the group; the image ids are handed out here.
  void AddIcon(Key name, const std::vector<std::uint8_t>& ico, const std::string& where)
  {
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(ico[at] | (ico[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The size test has to come first, because the reads after it index the buffer without checks
    // of their own.
    if (ico.size() < kIcoHeader || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) throw Failure(where + ": not an ICO file");
    const std::uint32_t count = u16(4);
    if (ico.size() < kIcoHeader + count * kIcoEntry) throw Failure(where + ": ICO file cut short");
    Writer group;
    group.U16(0);
    group.U16(1);
    group.U16(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t e = kIcoHeader + i * kIcoEntry;
      const std::uint32_t bytes = u32(e + 8);
      const std::uint32_t offset = u32(e + 12);
      // The offset is tested first, so the subtraction cannot go below zero; adding offset and
      // bytes in 32 bits instead could wrap round and pass.
      if (offset > ico.size() || ico.size() - offset < bytes) throw Failure(where + ": ICO image outside the file");
      // One counter serves all icons and languages, so no two images get the same id. After 65535
      // it wraps to 0, which the next line turns into an error.
      const std::uint16_t id = nextIconId_++;
      if (id == 0) throw Failure(where + ": too many icon images");
      Add(Ordinal(XRS_TYPE_ICON), Ordinal(id), {ico.begin() + offset, ico.begin() + offset + bytes}, where);
      // A group entry equals the file entry for its first 12 bytes (size, colours, planes, bits,
      // byte count). The 4-byte file offset after them is replaced by the 2-byte id, so an entry
      // takes 14 bytes and not 16.
      for (std::size_t k = 0; k < 12; ++k) group.U8(ico[e + k]);
      group.U16(id);
    }
    Add(Ordinal(XRS_TYPE_GROUP_ICON), std::move(name), std::move(group.bytes), where);
  }

  // DIALOG id x y cx cy [STYLE e] [EXSTYLE e] [CAPTION "t"] [FONT size "face"] BEGIN
  //   CONTROL "text"|IMAGE id, id, "class", style, x, y, cx, cy [, exstyle]
  // END
  void Dialog(Parser& p, const std::string& where)
  {
    Key name = Name(p);
    XRS_DIALOG_HEADER h{};
    h.signature = XRS_DIALOG_SIGNATURE;
    h.x = Coordinate(p);
    h.y = Coordinate(p);
    h.cx = Coordinate(p);
    h.cy = Coordinate(p);
    std::optional<std::u16string> caption;
    std::optional<std::u16string> font;
    // The options may come in any order, and a repeated one replaces the earlier value. The first
    // other word ends the loop and then has to be BEGIN.
    for (;;) {
      if (p.IsWord("STYLE")) {
        p.Next();
        h.style = Unsigned(p, 0xFFFFFFFFu, "style");
      } else if (p.IsWord("EXSTYLE")) {
        p.Next();
        h.exStyle = Unsigned(p, 0xFFFFFFFFu, "style");
      } else if (p.IsWord("CAPTION")) {
        p.Next();
        caption = Text(p);
      } else if (p.IsWord("FONT")) {
        p.Next();
        h.fontPointSize = static_cast<WORD>(Unsigned(p, kMaxOrdinal, "font size"));
        font = Text(p);
      } else {
        break;
      }
    }
    p.Expect("BEGIN");
    std::vector<DialogControl> controls;
    while (!p.IsWord("END")) {
      if (p.Peek().kind == Tok::End) throw Failure(where + ": DIALOG does not end");
      p.Expect("CONTROL");
      DialogControl c;
      if (p.IsWord("IMAGE")) {
        p.Next();
        c.textOrdinal = static_cast<std::uint16_t>(Unsigned(p, kMaxOrdinal, "image id"));
      } else {
        c.text = Text(p);
      }
      {
        // -1 (a control nobody addresses) is kept as the 32-bit pattern that GetDlgCtrlID answers as -1.
        const std::string at = p.Peek().where;
        const std::int64_t id = Expr(p);
        // Accepts both the signed and the unsigned 32-bit range, so -1 and 0xFFFFFFFF are stored
        // as the same bits.
        if (id < INT32_MIN || id > static_cast<std::int64_t>(UINT32_MAX)) throw Failure(at + ": control id out of range");
        c.id = static_cast<std::uint32_t>(id);
      }
      c.className = Text(p);
      c.style = Unsigned(p, 0xFFFFFFFFu, "style");
      c.x = Coordinate(p);
      c.y = Coordinate(p);
      c.cx = Coordinate(p);
      c.cy = Coordinate(p);
      // The extended style is optional and has no mark of its own, so it is recognised by what
      // follows the coordinates: a number, or a word that neither closes the dialog nor starts the
      // next control.
      if (p.Peek().kind == Tok::Number || (p.Peek().kind == Tok::Word && !p.IsWord("END") && !p.IsWord("CONTROL"))) {
        c.exStyle = Unsigned(p, 0xFFFFFFFFu, "style");
      }
      controls.push_back(std::move(c));
    }
    p.Next();
    if (controls.size() > kMaxOrdinal) throw Failure(where + ": too many controls");
    h.controlCount = static_cast<WORD>(controls.size());
    h.controlsOffset = sizeof(XRS_DIALOG_HEADER);
    Writer out;
    // Room for the header and all control records is reserved first, zero-filled, so that strings
    // can be appended behind them and their offsets are known before the records are copied in.
    out.bytes.resize(sizeof(XRS_DIALOG_HEADER) + controls.size() * sizeof(XRS_DIALOG_CONTROL));
    // Appends the string and returns its offset, or 0 when there is none. 0 is free for this
    // because the header lies there. An empty but present text still gets an offset, to a lone
    // terminator.
    auto text = [&](const std::optional<std::u16string>& s) -> std::uint32_t {
      if (!s) return 0;
      const std::uint32_t at = out.Size();
      out.Text(*s);
      return at;
    };
    h.captionOffset = text(caption);
    h.fontNameOffset = text(font);
    std::memcpy(out.bytes.data(), &h, sizeof(h));
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const DialogControl& c = controls[i];
      // The record is filled in a local copy because each call of text may move the buffer; the
      // target address is taken only in the memcpy, after the last append.
      XRS_DIALOG_CONTROL r{c.id, c.style, c.exStyle, c.x, c.y, c.cx, c.cy, 0, 0, c.textOrdinal, 0};
      r.classOffset = text(c.className);
      r.textOffset = text(c.text);
      std::memcpy(out.bytes.data() + sizeof(h) + i * sizeof(r), &r, sizeof(r));
    }
    Add(Ordinal(XRS_TYPE_DIALOG), std::move(name), std::move(out.bytes), where);
  }

  // MENU id BEGIN items END; item: MENUITEM "text", id [, FLAG...] | MENUITEM SEPARATOR
  //                                | POPUP "text" [, FLAG...] BEGIN items END
  void MenuItems(Parser& p, std::uint16_t depth, std::vector<MenuItem>& items, const std::string& where)
  {
    // Reads one BEGIN to END level and calls itself for each popup, adding to the same list. For a
    // popup File with Open in it, followed by Help, the list becomes File at depth 0, Open at
    // depth 1, Help at depth 0.
    p.Expect("BEGIN");
    while (!p.IsWord("END")) {
      if (p.Peek().kind == Tok::End) throw Failure(where + ": MENU does not end");
      MenuItem item;
      item.depth = depth;
      if (p.IsWord("MENUITEM")) {
        p.Next();
        if (p.IsWord("SEPARATOR")) {
          p.Next();
          item.flags = MF_SEPARATOR;
          items.push_back(item);
          continue;
        }
        item.text = Text(p);
        item.id = Unsigned(p, 0xFFFFFFFFu, "command id");
        item.flags = MenuFlags(p);
        items.push_back(item);
      } else if (p.IsWord("POPUP")) {
        p.Next();
        item.text = Text(p);
        item.flags = static_cast<std::uint16_t>(MenuFlags(p) | MF_POPUP);
        // The popup has to be stored before its children are read, as the flat list shows a child
        // only by its place after the parent and its greater depth.
        items.push_back(item);
        MenuItems(p, static_cast<std::uint16_t>(depth + 1), items, where);
      } else {
        throw Failure(p.Peek().where + ": expected MENUITEM or POPUP");
      }
    }
    p.Next();
  }

  std::uint16_t MenuFlags(Parser& p)
  {
    // Takes flag words in any order and number, and returns 0 if there are none. The table is
    // walked again after a match, since the next word may stand earlier in it: "CHECKED GRAYED"
    // needs two passes, and a third that matches nothing ends the loop.
    std::uint16_t flags = 0;
    for (;;) {
      bool matched = false;
      for (const MenuFlag& f : kMenuFlags) {
        if (p.IsWord(f.name)) {
          p.Next();
          flags = static_cast<std::uint16_t>(flags | f.value);
          matched = true;
        }
      }
      if (!matched) return flags;
    }
  }

  void Menu(Parser& p, const std::string& where)
  {
    Key name = Name(p);
    std::vector<MenuItem> items;
    MenuItems(p, 0, items, where);
    Writer out;
    out.U32(XRS_MENU_SIGNATURE);
    out.U32(static_cast<std::uint32_t>(items.size()));
    out.U32(sizeof(XRS_MENU_HEADER));
    out.U32(0);
    // The resize keeps the header fields just written and adds zeroed room for the item records,
    // so texts land behind them. An item without text keeps text offset 0.
    out.bytes.resize(sizeof(XRS_MENU_HEADER) + items.size() * sizeof(XRS_MENU_ITEM));
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::uint32_t textAt = 0;
      if (items[i].text) {
        textAt = out.Size();
        out.Text(*items[i].text);
      }
      XRS_MENU_ITEM r{items[i].id, items[i].flags, items[i].depth, textAt, 0};
      std::memcpy(out.bytes.data() + sizeof(XRS_MENU_HEADER) + i * sizeof(r), &r, sizeof(r));
    }
    Add(Ordinal(XRS_TYPE_MENU), std::move(name), std::move(out.bytes), where);
  }

  // Searched in this order by FindFile, after the folder of the asking file.
  std::vector<std::string> includeDirs_;
  std::set<std::string> dependencies_;
  std::map<std::string, std::int64_t> defines_;
  std::map<std::string, ColourArray> colourTables_;  // COLORS statements, by name
  std::uint16_t language_ = 0;
  // Starts at 1 because ordinal 0 would mark the key as a name.
  std::uint16_t nextIconId_ = 1;
  std::vector<Resource> resources_;
  std::map<std::uint16_t, std::map<std::uint32_t, std::u16string>> strings_;  // language → id → text
};

std::vector<std::uint8_t> Compiler::Container()
{
  // String tables become blocks of 16, as LoadStringW reads them.
  std::vector<Resource> all = resources_;
  for (const auto& [language, table] : strings_) {
    std::map<std::uint32_t, Writer> blocks;
    // The table is captured by name: clang before 16 cannot capture a structured binding.
    for (std::uint32_t block : [&table = table] {
           // Collects the numbers of the blocks that hold at least one string, each once and in
           // rising order; blocks with no strings are not written at all.
           std::set<std::uint32_t> ids;
           for (const auto& s : table) ids.insert(s.first / kStringsPerBlock);
           return ids;
         }()) {
      Writer w;
      // All 16 slots are written, because a reader finds a string by stepping over the lengths
      // before it. The texts have no terminator.
      for (std::uint32_t k = 0; k < kStringsPerBlock; ++k) {
        auto it = table.find(block * kStringsPerBlock + k);
        if (it == table.end()) {
          w.U16(0);
          continue;
        }
        w.U16(static_cast<std::uint32_t>(it->second.size()));
        for (char16_t c : it->second) w.U16(c);
      }
      Key type;
      type.ordinal = XRS_TYPE_STRING;
      Key name;
      // Block names start at 1: string 17 is in block 17 / 16 = 1, slot 1, and so in the resource
      // named 2. The highest id, 65535, gives 4096.
      name.ordinal = static_cast<std::uint16_t>(block + 1);
      all.push_back({type, name, language, std::move(w.bytes)});
    }
  }
  // Orders by type, then name, then language, with ordinals before names, so the order of entries
  // does not follow the order of the statements.
  std::stable_sort(all.begin(), all.end(), [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });

  Writer out;
  // The header and the entry table come first, then the type and name texts, then the data. The
  // front is reserved now and filled at the end, when the offsets are known.
  out.bytes.resize(sizeof(XRS_HEADER) + all.size() * sizeof(XRS_ENTRY));
  std::vector<XRS_ENTRY> entries(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    XRS_ENTRY& e = entries[i];
    e.typeOrdinal = all[i].type.ordinal;
    e.nameOrdinal = all[i].name.ordinal;
    e.language = all[i].language;
    // Only named keys store a text. With an ordinal the offset stays 0, as the entries start out
    // zeroed.
    if (e.typeOrdinal == 0) {
      e.typeNameOffset = out.Size();
      out.Text(all[i].type.name);
    }
    if (e.nameOrdinal == 0) {
      e.nameOffset = out.Size();
      out.Text(all[i].name.name);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each resource starts on a multiple of 4 within the container; dataSize leaves the padding
    // out.
    out.Align(4);
    entries[i].dataOffset = out.Size();
    entries[i].dataSize = static_cast<std::uint32_t>(all[i].data.size());
    out.bytes.insert(out.bytes.end(), all[i].data.begin(), all[i].data.end());
  }
  out.Align(4);
  // Size() cuts to 32 bits, so this check is what keeps wrapped offsets from being returned.
  if (out.bytes.size() > 0xFFFFFFFFu) throw Failure("container larger than 4 GiB");
  XRS_HEADER h{};
  std::memcpy(h.magic, XRS_MAGIC, sizeof(h.magic));
  h.version = XRS_VERSION;
  h.headerSize = sizeof(XRS_HEADER);
  h.fileSize = out.Size();
  h.entryCount = static_cast<std::uint32_t>(all.size());
  h.entriesOffset = sizeof(XRS_HEADER);
  std::memcpy(out.bytes.data(), &h, sizeof(h));
  // The test avoids calling memcpy with the possibly null pointer of an empty vector; a source
  // with no resources still gives a valid header.
  if (!entries.empty()) std::memcpy(out.bytes.data() + sizeof(h), entries.data(), entries.size() * sizeof(XRS_ENTRY));
  return out.bytes;
}

// The C++ source that places the container in the module's ".mirel.rsrc" section.
std::string EmbedSource(const std::vector<std::uint8_t>& bytes, const std::string& from)
{
  // Returns the text of a source file with the container as one byte array. "used" keeps the
  // compiler from dropping an array that no code refers to.
  std::ostringstream s;
  s << "// The module's own resources, compiled by rescomp from " << from << ".\n"
    << "// The loader finds them by the section name in the module file.\n"
    << "namespace {\n"
    << "__attribute__((section(\".mirel.rsrc\"), used, aligned(16)))\n"
    << "const unsigned char kModuleResources[" << bytes.size() << "] = {\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kBytesPerLine == 0) s << "  ";
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%02x,", bytes[i]);
    // Breaks the line after every 16th byte and after the last one, so a final short line is
    // closed too.
    s << hex << ((i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size()) ? "\n" : " ");
  }
  s << "};\n}  // namespace\n";
  return s.str();
}

std::string DepEscape(const std::string& path)
{
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Writes through a temporary file, so that a failed run leaves no half-written output behind.
void WriteFile(const std::string& path, const std::string& bytes)
{
  // The temporary file lies next to the target, so the rename stays within one folder. A write
  // error throws before the rename and leaves an earlier output as it was.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure(path + ": cannot be written");
  }
  fs::rename(temp, path);
}

int Usage()
{
  std::fprintf(stderr,
               "usage: rescomp [--embed] -o <output> [-I <folder>]... [--depfile <file>] <source>...\n"
               "  without --embed the output is a resource container (.xrs);\n"
               "  with --embed it is a C++ source that embeds the container in a module.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  bool embed = false;
  std::string output;
  std::string depfile;
  std::vector<std::string> includes;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--embed") {
      embed = true;
    } else if ((a == "-o" || a == "-I" || a == "--depfile") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "-o") output = v;
      if (a == "-I") includes.push_back(v);
      if (a == "--depfile") depfile = v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      sources.push_back(a);
    }
  }
  if (output.empty() || sources.empty()) return Usage();
  try {
    Compiler compiler(includes);
    // The sources share one Compiler and are read in command-line order, so a later one can use
    // the DEFINE names of an earlier one, and an id defined in both is an error.
    for (const std::string& s : sources) compiler.CompileFile(s, 0);
    const std::vector<std::uint8_t> container = compiler.Container();
    // Only the file name of the first source goes into the generated comment, so the output does
    // not change with the folder it is built from.
    const std::string bytes = embed ? EmbedSource(container, fs::path(sources.front()).filename().string())
                                    : std::string(container.begin(), container.end());
    WriteFile(output, bytes);
    if (!depfile.empty()) {
      // Builds a single make rule with the output as target and one file per line, each line
      // joined to the one before by a backslash. It is written after the output, so a failed
      // compilation leaves the old rule in place.
      std::string deps = DepEscape(output) + ":";
      for (const std::string& d : compiler.Dependencies()) deps += " \\\n  " + DepEscape(d);
      WriteFile(depfile, deps + "\n");
    }
  } catch (const Failure& f) {
    std::fprintf(stderr, "rescomp: %s\n", f.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rescomp: %s\n", e.what());
    return 1;
  }
  return 0;
}
