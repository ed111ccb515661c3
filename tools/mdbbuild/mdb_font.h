// Writer of a device font's data (the type-11 record's font data) from its readable description: names, id,
// charset, pitch and family, weight, vertical metrics, widths, kerning pairs and the extended width tables,
// laid out as the renderer's metrics reader expects them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/draw/font_metrics_layout.h"
#include "tools/mdbbuild/mdb_json.h"

namespace mdbfont {

using Bytes = std::vector<std::uint8_t>;
using mdbjson::Node;

// Turns one parsed font description into the byte block of a device font. FontData fills a fixed
// head through Block, then appends names, widths, kerning and extended tables behind it, storing
// each offset once Append has returned it. Offsets count from the start of the metrics block, so
// the lead is put in front only at the end. A value that fails a check ends the work with an
// exception, and no partial result is returned.
[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error("font data: " + what); }

// An absent or null member gives the fallback, while a text or bool is refused rather than read as
// 0. Halves are rounded away from zero, so 2.5 becomes 3.
inline std::int64_t Int(const Node& n, const char* key, std::int64_t fallback = 0)
{
  const Node* m = n.Find(key);
  if (m == nullptr || m->kind == Node::Null) return fallback;
  if (m->kind != Node::Number) Fail(std::string("\"") + key + "\" takes a number");
  return static_cast<std::int64_t>(std::llround(m->number));
}

// An absent node, null and [] all give an empty list, so callers see no difference between them.
// One element that is not a number refuses the whole list.
inline std::vector<std::int64_t> Ints(const Node* n)
{
  std::vector<std::int64_t> out;
  if (n == nullptr || n->kind == Node::Null) return out;
  if (n->kind != Node::Array) Fail("expected an array of numbers");
  for (const auto& e : n->items) {
    if (e.kind != Node::Number) Fail("expected an array of numbers");
    out.push_back(static_cast<std::int64_t>(std::llround(e.number)));
  }
  return out;
}

// The metrics block while it is built. The Put methods overwrite bytes that already exist, low
// byte first; b.at throws for a position past the end, so room has to be made before a value is
// put.
struct Block {
  Bytes b;
  // Keeps the low 8 bits only: -1 is stored as 0xFF and 256 as 0.
  void Put8(std::uint32_t at, std::int64_t v) { b.at(at) = static_cast<std::uint8_t>(v); }
  void Put16(std::uint32_t at, std::int64_t v)
  {
    Put8(at, v);
    Put8(at + 1, v >> 8);
  }
  void Put32(std::uint32_t at, std::int64_t v)
  {
    Put16(at, v);
    Put16(at + 2, v >> 16);
  }
  // Appends bytes and answers their offset, which must fit the 16-bit offsets of the layout.
  std::uint32_t Append(const Bytes& bytes)
  {
    const std::uint32_t at = static_cast<std::uint32_t>(b.size());
    // Checked before anything is inserted. The end of the new bytes, not just their start, has to
    // stay within 0xFFFF.
    if (at + bytes.size() > 0xFFFF) Fail("the metrics block passes 64 KiB");
    b.insert(b.end(), bytes.begin(), bytes.end());
    return at;
  }
};

inline void Le16(Bytes& out, std::int64_t v)
{
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Le32(Bytes& out, std::int64_t v)
{
  Le16(out, v);
  Le16(out, v >> 16);
}

// The NUL is part of the result, so even an empty text takes one byte.
inline Bytes Text(const std::string& s)
{
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

// The font data: the lead (kind, block size), then the metrics block. Vertical metrics are given as ascent,
// descent and line gap in 1000 units per em and stored as the three values the reader derives them from.
inline Bytes FontData(const Node& f)
{
  namespace L = fontfmt;
  // The head is allocated and zeroed in full first, so every offset that is not set later stays 0.
  Block m;
  m.b.assign(L::kHeadBytes, 0);
  m.Put8(L::kCharset, Int(f, "charset"));
  m.Put8(L::kPitchFamily, Int(f, "pitchFamily"));
  m.Put16(L::kWeight, Int(f, "weight", 400));
  m.Put8(L::kItalic, Int(f, "italic"));
  m.Put8(L::kDefaultChar, Int(f, "defaultChar"));
  m.Put8(L::kBreakChar, Int(f, "breakChar"));
  const std::int64_t ascent = Int(f, "ascent", 800);
  const std::int64_t descent = Int(f, "descent", 200);
  // The amount by which ascent and descent together exceed the em. Ascent 900, descent 250 and
  // line gap 30 give 150 for the cell bottom and 180 for the line bottom; the defaults 800 and 200
  // give 0.
  const std::int64_t q = descent + ascent - 1000;
  m.Put16(L::kAscent, ascent);
  m.Put16(L::kCellBottom, q);
  m.Put16(L::kLineBottom, q + Int(f, "lineGap"));
  m.Put16(L::kAverageWidth, Int(f, "averageWidth"));
  m.Put16(L::kMaximumWidth, Int(f, "maximumWidth"));
  m.Put8(L::kFlags, Int(f, "flags"));
  m.Put16(L::kValue25, Int(f, "value25"));
  m.Put16(L::kValue35, Int(f, "value35"));
  m.Put16(L::kDefaultWidth, Int(f, "defaultWidth"));

  // The 52-byte block: cap and x height, subscript and superscript (x size, y size, x offset, y offset),
  // underscore and strikeout (size, position); the rest stays 0.
  struct Group {
    const char* key;
    size_t want;
  };
  // Collected in storage order: 2 heights, then 4 + 4 + 2 + 2 values, 14 in all. The strikeout
  // size is therefore entry 12 and lands at byte 24 of the block.
  std::vector<std::int64_t> all = {Int(f, "capHeight"), Int(f, "xHeight")};
  for (const Group& g : {Group{"subscript", 4}, Group{"superscript", 4}, Group{"underscore", 2}, Group{"strikeout", 2}}) {
    const char* key = g.key;
    const size_t want = g.want;
    const std::vector<std::int64_t> v = Ints(f.Find(key));
    if (!v.empty() && v.size() != want) Fail(std::string("\"") + key + "\" takes " + std::to_string(want) + " values");
    // A group left out still adds its zeros, because skipping it would shift the groups behind it.
    for (size_t i = 0; i < want; ++i) all.push_back(i < v.size() ? v[i] : 0);
  }
  for (size_t i = 0; i < all.size(); ++i) m.Put16(L::kMetricsBlock + static_cast<std::uint32_t>(i) * 2, all[i]);

  Bytes names = Text(f.Str("face", ""));
  // The family falls back to the face name. Both texts lie back to back, each with its NUL, under
  // a single offset, so their order matters.
  const Bytes family = Text(f.Str("family", f.Str("face", "")));
  names.insert(names.end(), family.begin(), family.end());
  m.Put16(L::kNamesOffset, m.Append(names));
  m.Put16(L::kIdOffset, m.Append(Text(f.Str("id", ""))));

  const std::vector<std::int64_t> widths = Ints(f.Find("widths"));
  if (!widths.empty()) {
    const std::int64_t first = Int(f, "first", 32);
    // The last code is inclusive: 224 widths from code 32 end at 255, and one more is refused.
    const std::int64_t last = first + static_cast<std::int64_t>(widths.size()) - 1;
    if (first < 0 || last > 255) Fail("the direct widths run past code 255");
    m.Put8(L::kFirstCode, first);
    m.Put8(L::kLastCode, last);
    Bytes table;
    for (std::int64_t w : widths) Le16(table, w);
    m.Put16(L::kWidthsOffset, m.Append(table));
  }
  // An empty list writes no table and leaves the offset 0.
  if (const Node* kerning = f.Find("kerning"); kerning != nullptr && !kerning->items.empty()) {
    Bytes k;
    Le16(k, static_cast<std::int64_t>(kerning->items.size()));
    for (const auto& pair : kerning->items) {
      const std::vector<std::int64_t> v = Ints(&pair);
      if (v.size() != 3) Fail("a kerning pair takes [first, second, amount]");
      k.push_back(static_cast<std::uint8_t>(v[0]));
      k.push_back(static_cast<std::uint8_t>(v[1]));
      Le16(k, v[2]);
    }
    m.Put16(L::kKerningOffset, m.Append(k));
  }

  const Node* ranges = f.Find("ranges");
  const Node* arrays = f.Find("arrays");
  const Node* pairs = f.Find("pairs");
  // Presence alone counts here: an empty list still gives a table, with count 0. The extended head
  // is reserved before its tables so that their offsets can be put into it.
  if (ranges != nullptr || arrays != nullptr || pairs != nullptr || f.Has("extendedKept")) {
    const std::uint32_t e = m.Append(Bytes(L::kExtBytes, 0));
    m.Put16(L::kExtendedOffset, e);
    m.Put32(e + L::kExtKept, Int(f, "extendedKept"));
    if (ranges != nullptr) {
      Bytes r;
      Le16(r, static_cast<std::int64_t>(ranges->items.size()));
      for (const auto& row : ranges->items) {
        const std::vector<std::int64_t> v = Ints(&row);
        if (v.size() != 3) Fail("a range takes [low, high, width]");
        for (std::int64_t x : v) Le16(r, x);
      }
      m.Put32(e + L::kExtRanges, m.Append(r));
    }
    if (arrays != nullptr) {
      // The head and entries first, then each entry's widths, whose offsets are filled in afterwards.
      Bytes head;
      Le32(head, Int(f, "arraysKept"));
      Le16(head, static_cast<std::int64_t>(arrays->items.size()));
      // The entries must follow this head directly, since only the head's offset is stored.
      const std::uint32_t at = m.Append(head);
      std::vector<std::uint32_t> entries;
      for (const auto& row : arrays->items) {
        Bytes entry;
        Le16(entry, Int(row, "low"));
        // The high code is inclusive: low 65 with three widths gives 67.
        Le16(entry, Int(row, "low") + static_cast<std::int64_t>(Ints(row.Find("widths")).size()) - 1);
        Le32(entry, 0);
        entries.push_back(m.Append(entry));
      }
      for (size_t i = 0; i < arrays->items.size(); ++i) {
        Bytes w;
        for (std::int64_t x : Ints(arrays->items[i].Find("widths"))) Le16(w, x);
        // Skips the entry's low and high words (2 + 2 bytes) to reach the offset that was written
        // as 0.
        m.Put32(entries[i] + 4, m.Append(w));
      }
      m.Put32(e + L::kExtArrays, at);
    }
    if (pairs != nullptr) {
      Bytes p;
      Le16(p, static_cast<std::int64_t>(pairs->items.size()));
      for (const auto& row : pairs->items) {
        const std::vector<std::int64_t> v = Ints(&row);
        if (v.size() != 2) Fail("a pair takes [code, width]");
        Le16(p, v[0]);
        Le16(p, v[1]);
      }
      m.Put32(e + L::kExtPairs, m.Append(p));
    }
  }
  Bytes out;
  Le16(out, L::kLeadKind);
  // The size of the metrics block alone, without these 6 lead bytes.
  Le32(out, static_cast<std::int64_t>(m.b.size()));
  out.insert(out.end(), m.b.begin(), m.b.end());
  return out;
}

}  // namespace mdbfont
