// Writer of model database pairs from a readable JSON source: header, all header items, the type directory
// and every record type with its format-version gates; also the string libraries' resource sources.
// Header-only so that the builder tool and the tests that make their own small pairs share one writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/model_db_format.h"
#include "tools/mdbbuild/mdb_font.h"
#include "tools/mdbbuild/mdb_json.h"
#include "tools/mdbbuild/mdb_picture.h"

namespace mdbw {

using Bytes = std::vector<std::uint8_t>;
using mdbjson::Node;

// Builds the bytes of a model file and an optional linked file from a JSON tree. Build makes each
// record's body by walking its type's schema, with WriteField putting one field at a time into a
// Sink. LayOut then runs twice for each file, once to give its records offsets and once to write,
// because each file's index lists the records of both. Texts that the code page cannot hold go to
// the first string library through state shared by the whole process, so builds must not overlap.
// ResourceSource prints a library as a string table.
struct StringLibrary {
  std::string file;
  std::vector<std::pair<std::uint32_t, std::string>> strings;  // id, UTF-8 text
};

// The result of Build. The linked bytes stay empty when there is no linked file. The libraries
// keep the source's order, and the first may hold more strings than the source gave it, namely
// those added automatically.
struct Pair {
  std::string modelFile;   // file name of the model file ("file" of the source)
  std::string linkedFile;  // empty: no linked file
  Bytes model;
  Bytes linked;
  std::vector<StringLibrary> libraries;
};

[[noreturn]] inline void Fail(const std::string& what)
{
  throw std::runtime_error(what);
}

// Growing output buffer; numbers go in low byte first except through BE32. A value too wide for
// its field is cut without an error, so U8(0x1234) writes 34.
struct Sink {
  Bytes b;
  void U8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v)
  {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v)
  {
    U16(v);
    U16(v >> 16);
  }
  void BE32(std::uint32_t v)
  {
    U8(v >> 24);
    U8(v >> 16);
    U8(v >> 8);
    U8(v);
  }
  void Raw(const Bytes& r) { b.insert(b.end(), r.begin(), r.end()); }
  void Zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// Going through a signed 64-bit value keeps negative numbers usable: -1 becomes 0xFFFFFFFF, which
// U16 then cuts to 0xFFFF. Fractions are dropped, so 2.9 gives 2.
inline std::uint32_t Num(const Node& n)
{
  if (n.kind == Node::Bool) return n.boolean ? 1 : 0;
  if (n.kind != Node::Number) Fail("expected a number");
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(n.number));
}

// A null member counts as absent and gives the fallback; a text throws.
inline std::uint32_t Member(const Node& n, const char* key, std::uint32_t fallback = 0)
{
  const Node* m = n.Find(key);
  return m == nullptr || m->kind == Node::Null ? fallback : Num(*m);
}

// UTF-8 to the system code page (Windows-1252); characters outside it become '?'.
inline Bytes ToAnsi(const std::string& utf8)
{
  // Entry k is the character of byte 0x80 + k, the stretch where the code page and Unicode part
  // ways.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  Bytes out;
  for (size_t i = 0; i < utf8.size();) {
    std::uint32_t c = static_cast<std::uint8_t>(utf8[i]);
    // The number of continuation bytes, read from the lead byte. For E2 82 AC it is 2: the mask
    // 0x3F >> 2 leaves 2 of the lead, and the next two bytes extend it to 0x82 and then 0x20AC.
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) c &= (0x3F >> extra);
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    std::uint8_t b = '?';
    // In these ranges the byte equals the code point; any other character has to be found in the
    // table or stays '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      b = static_cast<std::uint8_t>(c);
    } else {
      for (int k = 0; k < 32; ++k) {
        if (kHigh[k] == c) b = static_cast<std::uint8_t>(0x80 + k);
      }
    }
    out.push_back(b);
  }
  return out;
}

// Spaces may stand anywhere, even inside a pair, since they are removed before the digits are
// paired: "0A FF" gives the bytes 0A and FF.
inline Bytes Hex(const std::string& hex)
{
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  if (digits.size() % 2 != 0) Fail("odd hex text");
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Bytes: "hex text", {"hex": ...}, {"repeat": byte, "count": n}, {"picture": name} (the bitmap of a loaded
// text picture), or an array of byte numbers.
inline Bytes Blob(const Node* n)
{
  if (n == nullptr || n->kind == Node::Null) return {};
  if (n->kind == Node::String) return Hex(n->text);
  if (n->kind == Node::Array) {
    Bytes out;
    for (const auto& e : n->items) out.push_back(static_cast<std::uint8_t>(Num(e)));
    return out;
  }
  if (n->Has("hex")) return Hex(n->At("hex").text);
  // A missing count is 0 and gives no bytes.
  if (n->Has("repeat")) return Bytes(Member(*n, "count"), static_cast<std::uint8_t>(Member(*n, "repeat")));
  // The picture source has to be loaded before the build, as Find throws for an unknown name.
  if (n->Has("picture")) return mdbpic::Find(n->At("picture").text);
  Fail("expected bytes");
}

// The string library that takes the texts the system code page cannot hold (the first library of the source
// being built, or none): such a text is stored as a reference to a string of its own, added from id
// kFirstAutoString upwards, one string for each distinct text.
struct AutoStrings {
  // Points into the first library of the Pair being built and owns nothing. While it is null,
  // characters outside the code page are stored as '?'.
  std::vector<std::pair<std::uint32_t, std::string>>* strings = nullptr;
  // Ids already given out, by text; the size of the map also yields the next id.
  std::map<std::string, std::uint32_t> ids;
};
// One state for the whole process, so StringBody reaches it without a parameter. Build clears it
// before and after use.
inline AutoStrings& CurrentAutoStrings()
{
  static AutoStrings a;
  return a;
}
// The first library's own ids need to stay below this number, or an added text could get an id
// already in use.
constexpr std::uint32_t kFirstAutoString = 20000;

// ToAnsi marks a lost character with '?', so a text fits when the conversion adds no question
// mark. Those the text has itself count on both sides: "a?" fits with 1 against 1.
inline bool FitsAnsi(const std::string& utf8)
{
  const Bytes ansi = ToAnsi(utf8);
  return std::count(ansi.begin(), ansi.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

// The result has 6 bytes whatever the arguments, with source and id cut to 16 bits.
inline Bytes ReferenceBody(std::uint32_t source, std::uint32_t id)
{
  Sink s;
  s.U8('R');  // a byte the reader does not look at
  s.U16(source);
  s.U16(id);
  s.U8(0);
  return s.b;
}

// Body of a string field: stored text (complemented ANSI with its NUL), a resource reference
// {"res": [source, id]}, or raw bytes {"hex": ...}; null or "" is no text.
inline Bytes StringBody(const Node* n)
{
  if (n == nullptr || n->kind == Node::Null) return {};
  if (n->kind == Node::String) {
    if (n->text.empty()) return {};
    AutoStrings& autos = CurrentAutoStrings();
    if (autos.strings != nullptr && !FitsAnsi(n->text)) {
      // The size is read before the insert, so the first distinct text gets 20000 and the next
      // 20001. A text seen before keeps its id, so laying out the same header again gives the same
      // bytes.
      auto [at, added] = autos.ids.try_emplace(n->text, kFirstAutoString + static_cast<std::uint32_t>(autos.ids.size()));
      if (added) autos.strings->emplace_back(at->second, n->text);
      return ReferenceBody(mdbfmt::kMainStringSource, at->second);
    }
    Bytes ansi = ToAnsi(n->text);
    ansi.push_back(0);
    // The NUL is complemented too: "A" is stored as BE FF.
    for (auto& b : ansi) b = static_cast<std::uint8_t>(~b);
    return ansi;
  }
  if (n->kind == Node::Object && n->Has("res")) {
    const Node& r = n->At("res");
    if (r.kind != Node::Array || r.items.size() != 2) Fail("\"res\" takes [source, id]");
    return ReferenceBody(Num(r.items[0]), Num(r.items[1]));
  }
  return Blob(n);
}

inline void StringField(Sink& s, const Node* n)
{
  Bytes body = StringBody(n);
  // Checked before the length is cut to 16 bits, where 65536 would turn into 0.
  if (body.size() > 0xFFFF) Fail("string field too long");
  s.U16(static_cast<std::uint32_t>(body.size()));
  s.Raw(body);
}

// Typed value {"t": type, "v": number | "s": text | "f": float | "hex": bytes, "size": stored size}.
inline void Value(Sink& s, const Node* n)
{
  if (n == nullptr || n->kind == Node::Null) {
    // An absent value still takes 3 bytes, type 0 and size 0, so what follows keeps its place.
    s.U8(0);
    s.U16(0);
    return;
  }
  std::uint32_t type = Member(*n, "t");
  Bytes data;
  std::uint32_t v = Member(*n, "v");
  // Reads v at the time of the call, so the float case can put its bit pattern there first.
  auto le = [&](size_t width) {
    for (size_t i = 0; i < width; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  switch (type) {
    case mdbfmt::kValueBool:
    case mdbfmt::kValueByte: le(1); break;
    case mdbfmt::kValueShort:
    case mdbfmt::kValueUShort:
    case mdbfmt::kValueTableRef: le(2); break;
    case mdbfmt::kValueLong:
    case mdbfmt::kValueULong:
    case mdbfmt::kValueFLong: le(4); break;
    case mdbfmt::kValueFloat: {
      float f = static_cast<float>(n->Num("f", 0));
      // JSON has no spelling for NaN, so a separate member asks for it and overrides "f".
      if (n->Num("nan", 0) != 0) f = __builtin_nanf("");
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      v = bits;
      le(4);
      break;
    }
    case mdbfmt::kValueWString: {
      // An empty text is a value of its own (its terminator alone); only a value without "s" is absent.
      const Node* text = n->Find("s");
      data = text != nullptr && text->kind == Node::String && text->text.empty() ? Bytes{0xFF} : StringBody(text);
      break;
    }
    // A type not handled above produces no data of its own, but can still get bytes from "hex".
    default: break;
  }
  // Bytes given here replace whatever the type produced.
  if (n->Has("hex")) data = Blob(n->Find("hex"));
  // A given "size" changes only the stored number; it neither cuts nor pads the data.
  std::uint32_t size = n->Has("size") ? Member(*n, "size") : static_cast<std::uint32_t>(data.size());
  s.U8(type);
  s.U16(size);
  // A size of 0 also drops the data made from the type, but bytes given as "hex" are written
  // regardless.
  if (size != 0 || n->Has("hex")) s.Raw(data);
}

// The forms with and without operator differ by one byte an entry, so the caller's choice has to
// match the field. An absent mode is written as 1, not 0.
inline void Condition(Sink& s, const Node& n, bool withOperator)
{
  s.U16(Member(n, "flags"));
  s.U8(Member(n, "mode", 1));
  s.U16(Member(n, "id"));
  Value(s, n.Find("value"));
  if (withOperator) s.U8(Member(n, "op"));
}

enum class ListKind { Id, Condition, OpCondition, Name, Triple, Value };

inline void List(Sink& s, ListKind kind, const Node* n)
{
  // Collected apart because its byte length goes in front. That length includes the 2-byte count:
  // three ids give 8, an empty list 2.
  Sink body;
  const std::vector<Node> none;
  // Anything but an array is written as an empty list.
  const std::vector<Node>& items = (n != nullptr && n->kind == Node::Array) ? n->items : none;
  body.U16(static_cast<std::uint32_t>(items.size()));
  for (const auto& e : items) {
    switch (kind) {
      case ListKind::Id: body.U16(Num(e)); break;
      case ListKind::Condition: Condition(body, e, false); break;
      case ListKind::OpCondition: Condition(body, e, true); break;
      case ListKind::Name: StringField(body, &e); break;
      case ListKind::Triple:
        if (e.kind != Node::Array || e.items.size() != 3) Fail("a triple takes three numbers");
        for (const auto& w : e.items) body.U16(Num(w));
        break;
      case ListKind::Value: Value(body, &e); break;
    }
  }
  s.U32(static_cast<std::uint32_t>(body.b.size()));
  s.Raw(body.b);
}

// Field kinds of the record schema.
enum class F { Str, U8, U16, U32, Skip4, Ids, Conds, OpConds, Names, Triples, Values, Cond, Value, CountedNames,
               Skip16, Blob32, Blob16, Items, AppItems, Dib, Table };

// One field of a record layout; the name is the JSON member it is read from. Schema rows that
// leave out the last two members get 0 and false, so their field has no gate.
struct Field {
  const char* name;
  F kind;
  std::uint32_t gate;      // present from this format version on; 0 = always
  bool processGate;        // gate tested against the model file's version (record flag words)
};

// The fields stand in the order of their bytes in the record.
struct TypeSchema {
  std::uint16_t type;
  std::vector<Field> fields;
};

inline const std::vector<TypeSchema>& Schemas()
{
  // Built on the first call and shared after that. Fields carry no tag in the output, so moving,
  // removing or inserting one shifts every field behind it.
  static const std::vector<TypeSchema> k = {
      {3, {{"name", F::Str}, {"listShape", F::U8}, {"default", F::U16}, {"word", F::U16}, {"options", F::Ids},
           {"constraints7", F::Ids}, {"constraints8", F::Ids}, {"picture", F::U16},
           {"secondText", F::Str, mdbfmt::kGate1024}}},
      {5, {{"name", F::Str}, {"range", F::U16}, {"word", F::U16}, {"papers", F::Ids}, {"rules", F::Ids},
           {"byteKept", F::U8, mdbfmt::kGate512}, {"secondText", F::Str, mdbfmt::kGate1024}}},
      {7, {{"trigger", F::Cond}, {"word", F::U16}, {"text", F::Str}, {"conditions", F::OpConds},
           {"further", F::Conds}}},
      {9, {{"conditions", F::OpConds}, {"x", F::U16}, {"y", F::U16}, {"block", F::U16}}},
      {10, {{"name", F::Str}, {"byteKept", F::U8}, {"sizeRange", F::U16}, {"printRange", F::U16},
            {"marginRange", F::U16}, {"word1", F::U16}, {"word2", F::U16}, {"byteKept2", F::U8, mdbfmt::kGate512},
            {"fourthRange", F::U16, mdbfmt::kGate512}, {"flags", F::U16, mdbfmt::kGate1280, true}}},
      {11, {{"name1", F::Str}, {"name2", F::Str}, {"names1", F::CountedNames}, {"names2", F::CountedNames},
            {"skip", F::Skip16}, {"data", F::Blob32}, {"flags", F::U16}, {"items", F::Items, mdbfmt::kGate1024}}},
      {12, {{"kind", F::U8}, {"value1", F::U16}, {"value2", F::U16}, {"skip", F::Skip16}, {"data", F::Dib}}},
      {13, {{"name", F::Str}, {"linkedType", F::U16}, {"linkedId", F::U16}, {"word", F::U16},
            {"constraints7", F::Ids}, {"constraints8", F::Ids}, {"value", F::Value}, {"picture", F::U16}}},
      {15, {{"settingId", F::U16}, {"conditions", F::OpConds}, {"command", F::Str}, {"valueText", F::Str},
            {"flags", F::U16, mdbfmt::kGate1280, true}}},
      {16, {{"conditions", F::OpConds}, {"byte1", F::U8}, {"byte2", F::U8}, {"data", F::Blob16}}},
      {17, {{"w1", F::U16}, {"l1", F::U16}, {"w2", F::U16}, {"l2", F::U16}}},
      {18, {{"data", F::Blob16}}},
      {19, {{"text1", F::Str}, {"classByte", F::U8}, {"text2", F::Str, mdbfmt::kGate1024}}},
      {20, {{"word", F::U16}, {"valueType", F::U8}, {"width", F::U16}, {"skip", F::Skip4}, {"elements", F::Table}}},
      {21, {{"name", F::Str}, {"skip", F::Skip4}, {"items", F::AppItems}}},
      {22, {{"kind", F::U16}, {"settingId", F::U16}, {"valueType", F::U8}, {"valueSize", F::U16},
            {"method", F::U8}, {"flags", F::U16}, {"extra", F::U16}, {"names", F::Names}, {"values", F::Values}}},
      {23, {{"conditions", F::OpConds}, {"triples", F::Triples}}},
      {25, {{"text1", F::Str}, {"text2", F::Str}}},
  };
  return k;
}

inline const TypeSchema& SchemaOf(std::uint16_t type)
{
  // Types sharing a layout: 4 as 3, 6 as 5, 8 as 7, 14 as 13, 24 as 21.
  std::uint16_t base = type;
  if (type == 4 || type == 6 || type == 8 || type == 14) base = static_cast<std::uint16_t>(type - 1);
  if (type == 24) base = 21;
  for (const auto& s : Schemas()) {
    if (s.type == base) return s;
  }
  Fail("record type " + std::to_string(type) + " has no layout");
}

inline void WriteField(Sink& s, const Field& f, const Node& rec)
{
  // May be null. Each kind then writes its empty form instead of nothing, since fields are told
  // apart by position alone.
  const Node* n = rec.Find(f.name);
  switch (f.kind) {
    case F::Str: StringField(s, n); break;
    case F::U8: s.U8(Member(rec, f.name)); break;
    case F::U16: s.U16(Member(rec, f.name)); break;
    case F::U32: s.U32(Member(rec, f.name)); break;
    case F::Skip4: s.U32(0); break;
    case F::Ids: List(s, ListKind::Id, n); break;
    case F::Conds: List(s, ListKind::Condition, n); break;
    case F::OpConds: List(s, ListKind::OpCondition, n); break;
    case F::Names: List(s, ListKind::Name, n); break;
    case F::Triples: List(s, ListKind::Triple, n); break;
    case F::Values: List(s, ListKind::Value, n); break;
    case F::Cond: {
      // An empty node gives a condition of zeros with mode 1 and no value.
      Node empty;
      Condition(s, n != nullptr ? *n : empty, false);
      break;
    }
    case F::Value: Value(s, n); break;
    case F::CountedNames: {
      // All lengths come before the first text, so the bodies are made in advance. Two names of 5
      // and 3 bytes give the words 2, 5, 3 and then 8 bytes.
      std::vector<Bytes> bodies;
      if (n != nullptr) {
        for (const auto& e : n->items) bodies.push_back(StringBody(&e));
      }
      s.U16(static_cast<std::uint32_t>(bodies.size()));
      for (const auto& b : bodies) s.U16(static_cast<std::uint32_t>(b.size()));
      for (const auto& b : bodies) s.Raw(b);
      break;
    }
    case F::Skip16: {
      Bytes b = Blob(n);
      s.U16(static_cast<std::uint32_t>(b.size()));
      s.Raw(b);
      break;
    }
    case F::Blob32: {
      // A device font's data may be given readably: {"font": {...}}.
      Bytes b = n != nullptr && n->kind == Node::Object && n->Has("font") ? mdbfont::FontData(n->At("font")) : Blob(n);
      s.U32(static_cast<std::uint32_t>(b.size()));
      s.Raw(b);
      break;
    }
    case F::Blob16: {
      Bytes b = Blob(n);
      s.U16(static_cast<std::uint32_t>(b.size()));
      s.Raw(b);
      break;
    }
    case F::Items: {
      const std::vector<Node> none;
      const auto& items = n != nullptr ? n->items : none;
      // Unlike in List, only a count precedes the values, with no byte length.
      s.U16(static_cast<std::uint32_t>(items.size()));
      for (const auto& e : items) Value(s, &e);
      break;
    }
    case F::AppItems: {
      const std::vector<Node> none;
      const auto& items = n != nullptr ? n->items : none;
      // A "count" in the record replaces the stored number only; the elements written are still
      // those given.
      s.U16(Member(rec, "count", static_cast<std::uint32_t>(items.size())));
      for (const auto& e : items) {
        s.U16(Member(e, "id"));
        Value(s, e.Find("value"));
      }
      break;
    }
    case F::Dib: {
      // u32 size (the 14 bytes before the bitmap included), 14 bytes, then the packed bitmap.
      Bytes b = Blob(n);
      // Likewise, a "size" in the record changes the stored number and not the bytes that follow.
      s.U32(Member(rec, "size", static_cast<std::uint32_t>(b.size() + mdbfmt::kBlockSkip)));
      s.Zeros(mdbfmt::kBlockSkip);
      s.Raw(b);
      break;
    }
    case F::Table: {
      std::uint32_t width = Member(rec, "width");
      const std::vector<Node> none;
      const auto& items = n != nullptr ? n->items : none;
      s.U16(Member(rec, "count", static_cast<std::uint32_t>(items.size())));
      for (const auto& e : items) {
        std::uint32_t v = Num(e);
        // Low byte first, with zeros past the fourth byte because a 32-bit value must not be
        // shifted by 32 or more. With width 6, 0x0102 becomes 02 01 00 00 00 00.
        for (std::uint32_t i = 0; i < width; ++i) s.U8(i < 4 ? v >> (8 * i) : 0);
      }
      break;
    }
  }
}

// Record body after the framing (4 bytes and the id).
inline Bytes RecordBody(const Node& rec, std::uint32_t fileVersion, std::uint32_t modelVersion)
{
  // These bytes stand for the entire body, so neither schema nor gates apply. The type still
  // decides where the record is indexed.
  if (rec.Has("raw")) return Blob(rec.Find("raw"));
  std::uint16_t type = static_cast<std::uint16_t>(Member(rec, "type"));
  Sink s;
  for (const auto& f : SchemaOf(type).fields) {
    // For a record in the linked file the two versions can differ. The "flags" of type 15 then
    // follow the model file's version, while a plain gate follows the linked file's own.
    std::uint32_t version = f.processGate ? modelVersion : fileVersion;
    // Below its gate a field is left out entirely, even when the source gives it.
    if (f.gate != 0 && version < f.gate) continue;
    WriteField(s, f, rec);
  }
  return s.b;
}

// One header item: fixed or in-file count, fixed or in-file width.
inline void HeaderItem(Sink& s, const mdbfmt::HeaderItemShape& shape, const Node* n)
{
  std::vector<const Node*> elements;
  if (n != nullptr && n->kind == Node::Array) {
    for (const auto& e : n->items) elements.push_back(&e);
  } else if (n != nullptr && n->kind != Node::Null) {
    // A lone value is taken as a list of one.
    elements.push_back(n);
  }
  // A fixed count is not stored in the file, so missing elements are filled up with null and extra
  // ones refused.
  if (shape.count != mdbfmt::kInFile) {
    if (elements.size() > shape.count) Fail("header item " + std::to_string(shape.item) + " has a fixed count");
    while (elements.size() < shape.count) elements.push_back(nullptr);
  } else {
    s.U16(static_cast<std::uint32_t>(elements.size()));
  }
  for (const Node* e : elements) {
    // With the width in the file, each element is a 16-bit length and a string body; otherwise it
    // is a number in exactly width bytes.
    if (shape.width == mdbfmt::kInFile) {
      StringField(s, e);
    } else {
      std::uint32_t v = e != nullptr ? Num(*e) : 0;
      for (std::uint16_t i = 0; i < shape.width; ++i) s.U8(i < 4 ? v >> (8 * i) : 0);
    }
  }
}

inline void AnsiField(Sink& s, const std::string& text, size_t width)
{
  Bytes a = ToAnsi(text);
  // A text of exactly the field's width is refused too, so at least one closing 0 remains: a width
  // of 16 takes 15 characters.
  if (a.size() >= width) Fail("header text too long: " + text);
  a.resize(width, 0);
  s.Raw(a);
}

// What one file's header is made from. The node pointers are borrowed and have to stay valid
// through every LayOut call; without items, each header item is written in its empty form.
struct FileLayout {
  std::string title;
  std::string version;
  std::uint32_t format = 0;
  std::string modelName;
  std::string linkedName;
  const Node* items = nullptr;
  const Node* itemAreaLength = nullptr;
};

// A record and its place. The node points into the source tree and is also the key to the record's
// body.
struct PlacedRecord {
  const Node* node;
  std::uint16_t type;
  std::uint16_t id;
  bool inLinked;
  // Counted from the start of the file that holds the record; 0 until the placing pass.
  std::uint32_t offset = 0;
};

inline Bytes HeaderAndItems(const FileLayout& f)
{
  Sink s;
  AnsiField(s, f.title, mdbfmt::kTitleWidth);
  AnsiField(s, f.version, mdbfmt::kVersionTextWidth);
  s.U32(0);  // not read
  // The only number here stored high byte first.
  s.BE32(f.format);
  AnsiField(s, f.modelName, mdbfmt::kModelNameWidth);
  AnsiField(s, f.linkedName, mdbfmt::kLinkedNameWidth);
  Sink area;
  for (std::uint16_t i = 1; i <= mdbfmt::kLastHeaderItem; ++i) {
    // Items are keyed by their number as text, from "1" upwards. A missing one is still written,
    // as only the order tells items apart.
    const Node* n = f.items != nullptr ? f.items->Find(std::to_string(i)) : nullptr;
    HeaderItem(area, mdbfmt::kHeaderItems[i], n);
  }
  // The source may state another length than the real one; the area is written in full either way.
  s.U32(f.itemAreaLength != nullptr ? Num(*f.itemAreaLength) : static_cast<std::uint32_t>(area.b.size()));
  s.Raw(area.b);
  return s.b;
}

// Lays out one file: header and items, directory, index blocks (every record of the pair), its own records.
inline Bytes LayOut(const FileLayout& f, bool isLinked, std::vector<PlacedRecord>& records,
                    const std::map<const Node*, Bytes>& bodies, bool place)
{
  // Its size has to be the same in both passes, because all offsets build on it. It does not
  // depend on where the records lie.
  Bytes head = HeaderAndItems(f);
  std::uint32_t directory = static_cast<std::uint32_t>(head.size());
  std::uint32_t indexStart = directory + mdbfmt::kDirectoryHead + mdbfmt::kTypeCount * mdbfmt::kDirectoryRow;
  std::vector<std::uint32_t> indexOffsets;
  std::uint32_t at = indexStart;
  for (std::uint16_t type : mdbfmt::kTypeOrder) {
    indexOffsets.push_back(at);
    std::uint32_t count = 0;
    for (const auto& r : records) count += r.type == type ? 1 : 0;
    // Has to match the index block written below: head, 2-byte count and one row for each record
    // of the type, whichever file holds it.
    at += mdbfmt::kIndexHead + 2 + count * mdbfmt::kIndexRow;
  }
  if (place) {
    for (auto& r : records) {
      // Records of the other file take no room here; they get their offsets when that file is
      // placed.
      if (r.inLinked != isLinked) continue;
      r.offset = at;
      // Lead, 2-byte id and body. The records follow one another without padding, in source order
      // rather than by type.
      at += mdbfmt::kRecordLead + 2 + static_cast<std::uint32_t>(bodies.at(r.node).size());
    }
  }
  Sink s;
  s.Raw(head);
  s.Zeros(mdbfmt::kDirectoryHead);
  // Row p belongs to the type at position p of kTypeOrder, the order in which indexOffsets was
  // filled.
  for (size_t p = 0; p < mdbfmt::kTypeCount; ++p) {
    s.Zeros(mdbfmt::kDirectoryRowOffsetAt);
    s.U32(indexOffsets[p]);
  }
  for (std::uint16_t type : mdbfmt::kTypeOrder) {
    std::uint32_t count = 0;
    // A type with no records still gets a block with count 0, to which its directory row points.
    for (const auto& r : records) count += r.type == type ? 1 : 0;
    s.U32(0);
    s.U16(count);
    for (const auto& r : records) {
      if (r.type != type) continue;
      // The selector tells which file the offset applies to. The source can override it and the id
      // for this row, while the record itself keeps its own id.
      std::uint32_t selector = r.inLinked ? mdbfmt::kSelectorLinked : mdbfmt::kSelectorModel;
      s.U8(Member(*r.node, "selector", selector));
      s.U16(Member(*r.node, "indexId", r.id));
      s.U32(r.offset);
    }
  }
  // The order and filter must be those of the placing loop, or the index offsets would miss their
  // records.
  for (const auto& r : records) {
    if (r.inLinked != isLinked) continue;
    const Bytes& body = bodies.at(r.node);
    s.U32(mdbfmt::kRecordLead + 2 + static_cast<std::uint32_t>(body.size()));  // not read: the record length
    s.U16(r.id);
    s.Raw(body);
  }
  return s.b;
}

// Works in a fixed order: names and header data, libraries, record bodies, then the layouts. Texts
// are converted while bodies and headers are made, so the libraries are complete only on return.
inline Pair Build(const Node& src)
{
  Pair out;
  out.modelFile = src.Str("file", "MODEL.DDD");
  out.linkedFile = src.Str("linkedFile", "");
  FileLayout model;
  model.title = src.Str("title", "Model database");
  model.version = src.Str("version", "MDB:1.0.0");
  model.format = static_cast<std::uint32_t>(src.Num("format", 8656));
  model.modelName = src.Str("model", "Model");
  model.linkedName = out.linkedFile;
  model.itemAreaLength = src.Find("itemAreaLength");
  FileLayout linked;
  linked.title = src.Str("linkedTitle", model.title);
  linked.version = src.Str("linkedVersion", model.version);
  // Falls back to the model file's version, so both files pass the same gates unless the source
  // says otherwise.
  linked.format = static_cast<std::uint32_t>(src.Num("linkedFormat", model.format));
  linked.modelName = model.modelName;
  linked.items = src.Find("linkedItems");

  // String libraries fill item 35 unless the source gives it.
  Node items = src.Has("items") ? src.At("items") : Node{};
  items.kind = Node::Object;
  if (const Node* libs = src.Find("stringLibraries")) {
    Node names;
    names.kind = Node::Array;
    for (const auto& lib : libs->items) {
      StringLibrary l;
      l.file = lib.Str("file", "");
      if (const Node* strings = lib.Find("strings")) {
        for (size_t i = 0; i < strings->keys.size(); ++i) {
          // The ids are the member names in decimal, such as "100"; a name that does not start
          // with a number makes stoul throw.
          l.strings.emplace_back(static_cast<std::uint32_t>(std::stoul(strings->keys[i])), strings->values[i].text);
        }
      }
      Node name;
      name.kind = Node::String;
      name.text = l.file;
      names.items.push_back(name);
      out.libraries.push_back(l);
    }
    // Goes into the local copy of the items, so the source tree stays as it was.
    if (!items.Has("35")) items.Add("35", names);
  }
  model.items = &items;
  AutoStrings& autos = CurrentAutoStrings();
  // Cleared here as well, because a build that ended in an exception leaves its ids and a dangling
  // pointer behind.
  autos = AutoStrings{};
  // Taken only now that the list of libraries is complete, since another push_back could move them
  // and break the pointer.
  if (!out.libraries.empty()) autos.strings = &out.libraries.front().strings;

  std::vector<PlacedRecord> records;
  std::map<const Node*, Bytes> bodies;
  if (const Node* recs = src.Find("records")) {
    for (const auto& r : recs->items) {
      // The address of r stays usable as a key because the source tree is not changed during the
      // build.
      PlacedRecord p{&r, static_cast<std::uint16_t>(Member(r, "type")), static_cast<std::uint16_t>(Member(r, "id")),
                     r.Str("in", "model") == "linked"};
      // Without a directory row the record would be in no index block, so it is refused even when
      // its body is raw.
      if (mdbfmt::TypePosition(p.type) < 0) Fail("record type " + std::to_string(p.type) + " has no directory row");
      if (p.inLinked && out.linkedFile.empty()) Fail("a record in the linked file needs \"linkedFile\"");
      // Made once, before any layout, as LayOut needs the body sizes to work out offsets.
      bodies[&r] = RecordBody(r, p.inLinked ? linked.format : model.format, model.format);
      records.push_back(p);
    }
  }
  // Place both files' records first, then write both with the final offsets.
  LayOut(model, false, records, bodies, true);
  if (!out.linkedFile.empty()) LayOut(linked, true, records, bodies, true);
  out.model = LayOut(model, false, records, bodies, false);
  if (!out.linkedFile.empty()) out.linked = LayOut(linked, true, records, bodies, false);
  // The pointer leads into out, which is about to be handed over. It can go only after the last
  // layout, whose header texts may still use it.
  autos = AutoStrings{};
  return out;
}

// The parsed tree lives until Build returns, and the Pair keeps no pointer into it.
inline Pair BuildFromText(const std::string& json)
{
  return Build(mdbjson::Parse(json));
}

// The resource source of a string library: one string table.
inline std::string ResourceSource(const StringLibrary& lib)
{
  std::string out = "// String library " + lib.file + ", written by mdbbuild.\nSTRINGTABLE\nBEGIN\n";
  // The source's own strings come first, then those added during the build with rising ids.
  for (const auto& [id, text] : lib.strings) {
    out += "  " + std::to_string(id) + " \"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      // A real line break would split the entry over two lines, so it is written as a backslash
      // and an n.
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    out += "\"\n";
  }
  out += "END\n";
  return out;
}

}  // namespace mdbw
