// A small JSON reader for the model database sources: objects, arrays, strings, numbers, true/false/null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mdbjson {

// Reads JSON text into a tree of Node values that are then queried by member name. Parser walks
// the source once with a single index: Value branches on the next character and calls itself for
// nested values, Text reads quoted strings, and Space skips blanks and // comments between tokens.
// Lookups give pointers or references into the tree, so the tree has to outlive them and stay
// unchanged meanwhile. Errors are thrown as exceptions, and Parser::Fail adds the line to its
// message.
struct Node {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  // The parser fills this for arrays only, so a loop over a node of another kind does nothing.
  std::vector<Node> items;
  // Object members in source order, as parallel lists (a pair would need Node complete here).
  std::vector<std::string> keys;
  std::vector<Node> values;

  // Both lists grow together: the value at index i belongs to the key at index i. A duplicate name
  // is kept, not replaced.
  void Add(const std::string& key, Node value)
  {
    keys.push_back(key);
    values.push_back(std::move(value));
  }
  // A member given as null still counts as present.
  bool Has(const std::string& key) const { return Find(key) != nullptr; }
  // Searches from the front, so the first of two equal names wins. The pointer becomes invalid
  // when Add makes the list reallocate.
  const Node* Find(const std::string& key) const
  {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &values[i];
    }
    return nullptr;
  }
  // For members that must exist; one given as null passes and comes back as a Null node.
  const Node& At(const std::string& key) const
  {
    const Node* n = Find(key);
    if (n == nullptr) throw std::runtime_error("missing member \"" + key + "\"");
    return *n;
  }
  // Null counts as absent, and true and false read as 1 and 0.
  double Num(const std::string& key, double fallback) const
  {
    const Node* n = Find(key);
    if (n == nullptr || n->kind == Null) return fallback;
    if (n->kind == Bool) return n->boolean ? 1 : 0;
    if (n->kind != Number) throw std::runtime_error("member \"" + key + "\" is not a number");
    return n->number;
  }
  // A number is not turned into text but throws.
  std::string Str(const std::string& key, const std::string& fallback) const
  {
    const Node* n = Find(key);
    if (n == nullptr || n->kind == Null) return fallback;
    if (n->kind != String) throw std::runtime_error("member \"" + key + "\" is not a text");
    return n->text;
  }
};

// Good for one reading: i_ only moves forward, so each source needs its own Parser. The source is
// held by reference and must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& source) : s_(source) {}

  Node Parse()
  {
    Node n = Value();
    Space();
    // Value stops right after the first complete value, so leftovers such as a second value are
    // caught only here.
    if (i_ != s_.size()) Fail("trailing characters");
    return n;
  }

 private:
  // The line is worked out from the newlines before i_, so i_ must still stand near the fault.
  [[noreturn]] void Fail(const std::string& what) const
  {
    size_t line = 1;
    for (size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == '\n' ? 1 : 0;
    throw std::runtime_error("JSON line " + std::to_string(line) + ": " + what);
  }

  void Space()
  {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {  // comments help a hand-kept source
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        break;
      }
    }
  }

  // Moves i_ only on a match. It compares a prefix: of "trueish" it takes "true", and the caller's
  // next check refuses the rest.
  bool Word(const char* w)
  {
    size_t n = std::char_traits<char>::length(w);
    if (s_.compare(i_, n, w) != 0) return false;
    i_ += n;
    return true;
  }

  Node Value()
  {
    Space();
    // From here on s_[i_] exists, which the branches below and Word rely on.
    if (i_ >= s_.size()) Fail("unexpected end");
    Node n;
    char c = s_[i_];
    if (c == '{') {
      n.kind = Node::Object;
      ++i_;
      Space();
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return n;
      }
      for (;;) {
        Space();
        if (i_ >= s_.size() || s_[i_] != '"') Fail("expected a member name");
        std::string key = Text();
        Space();
        if (i_ >= s_.size() || s_[i_] != ':') Fail("expected ':'");
        ++i_;
        n.Add(key, Value());
        Space();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          // A comma demands another member, so {"a":1,} fails at the brace.
          continue;
        }
        if (i_ < s_.size() && s_[i_] == '}') {
          ++i_;
          return n;
        }
        Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      n.kind = Node::Array;
      ++i_;
      Space();
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return n;
      }
      for (;;) {
        n.items.push_back(Value());
        Space();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == ']') {
          ++i_;
          return n;
        }
        Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      n.kind = Node::String;
      n.text = Text();
      return n;
    }
    // The words are tried before the number scan, whose hex letters would otherwise take "fa" from
    // "false".
    if (Word("true")) {
      n.kind = Node::Bool;
      n.boolean = true;
      return n;
    }
    if (Word("false")) {
      n.kind = Node::Bool;
      return n;
    }
    if (Word("null")) return n;
    size_t start = i_;
    // Takes every character a number can hold without checking their order; the conversion below
    // has to use them all. 0x1F gives 31, while 1-2 converts only its "1" and is refused.
    while (i_ < s_.size() && (std::string("+-0123456789.eExX").find(s_[i_]) != std::string::npos ||
                              (s_[i_] >= 'a' && s_[i_] <= 'f') || (s_[i_] >= 'A' && s_[i_] <= 'F'))) {
      ++i_;
    }
    if (start == i_) Fail("unexpected character");
    std::string num = s_.substr(start, i_ - start);
    n.kind = Node::Number;
    try {
      size_t used = 0;
      bool hex = num.size() > 2 && num[0] == '0' && (num[1] == 'x' || num[1] == 'X');
      n.number = hex ? static_cast<double>(std::stoull(num, &used, 16)) : std::stod(num, &used);
      if (used != num.size()) Fail("bad number " + num);
    } catch (const std::logic_error&) {
      // Text that is no number and a value out of range both arrive here as logic_error. The Fail
      // inside the try throws runtime_error and passes by this handler.
      Fail("bad number " + num);
    }
    return n;
  }

  // The first byte's high bits tell the length, and each further byte carries 6 bits: 0x20AC
  // becomes E2 82 AC.
  static void PutUtf8(std::string& out, std::uint32_t c)
  {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Entered with i_ on the opening quote, which the callers have checked, and left with it just
  // past the closing one.
  std::string Text()
  {
    ++i_;  // opening quote
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unfinished escape");
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) Fail("bad \\u escape");
          std::uint32_t cp = static_cast<std::uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          PutUtf8(out, cp);
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves; an unknown
        // escape also just loses its backslash.
        default: out += e; break;
      }
    }
    if (i_ >= s_.size()) Fail("unfinished text");
    ++i_;
    return out;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// The temporary Parser refers to the source only during this call; the returned tree owns its
// texts.
inline Node Parse(const std::string& source)
{
  return Parser(source).Parse();
}

}  // namespace mdbjson
