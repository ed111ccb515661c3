/*
 * Decodes a stream of variable-length tokens, each a single pixel, a run copied from a reference
 * position, or an escape. Pixels are finished in row order through one place, which also writes
 * the output and swaps the two row buffers. Three pieces of state carry over between tokens: the
 * order of the reference list, the choice of symbol table and the shift of run positions. Faults
 * are thrown from any depth and become the returned message.
 */
#include "tools/jobdump/view_lossless_decoder.h"

#include <algorithm>
#include <array>

namespace {

struct Fault {
  std::string message;
};

class Bits {
 public:
  Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Reads the most significant bit of each byte first. Running out of data throws, so callers need
  // no check of their own.
  unsigned Get(int count) {
    unsigned v = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= size_ * 8) throw Fault{"data ends inside a token"};
      v = (v << 1) | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1u);
      ++at_;
    }
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The greatest length LengthCode can give: 674 + 16383.
constexpr unsigned kLongestRun = 17057;
enum Ref { kLeft, kUp, kUpLeft, kUpRight, kFar };

// Symbol 0 pixel, 1-5 run from a list position, 6 escape.
int Symbol(Bits& b, int table) {
  // The table only swaps the meanings of the two shortest codes, 0 and 10, between a pixel and run
  // symbol 1.
  if (b.Get(1) == 0) return table == 0 ? 1 : 0;
  if (b.Get(1) == 0) return table == 0 ? 0 : 1;
  if (b.Get(1) == 0) return 2;
  if (b.Get(1) == 0) return b.Get(1) == 0 ? 3 : 4;
  return b.Get(1) == 0 ? 5 : 6;
}

// The sign comes before the magnitude bits: 100 1 10 is base 4, negative, plus 2, so -6.
int Difference(Bits& b) {
  const unsigned prefix = b.Get(3);
  if (prefix == 0) return 0;
  if (prefix == 1) return 1;
  if (prefix == 2) return -1;
  static constexpr int kBase[] = {0, 0, 0, 2, 4, 8, 16};
  static constexpr int kWidth[] = {0, 0, 0, 1, 2, 3, 5};
  int base;
  int width;
  if (prefix < 7) {
    base = kBase[prefix];
    width = kWidth[prefix];
  } else if (b.Get(1) == 0) {
    base = 48;
    width = 5;
  } else {
    base = 80;
    width = 6;
  }
  const bool negative = b.Get(1) != 0;
  const int magnitude = base + static_cast<int>(b.Get(width));
  return negative ? -magnitude : magnitude;
}

// The ranges join without gaps, from 1 up. For example 111 100 00011 picks group 4 and gives 66 +
// 3 = 69.
unsigned LengthCode(Bits& b) {
  const unsigned first = b.Get(2);
  if (first == 0) return 1;
  const unsigned prefix = (first << 1) | b.Get(1);
  switch (prefix) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 4 + b.Get(1);
    case 5: return 6 + b.Get(2);
    case 6: return 10 + b.Get(4);
    default: break;
  }
  static constexpr unsigned kBase[] = {26, 34, 42, 50, 66, 98, 162, 674};
  static constexpr int kWidth[] = {3, 3, 3, 4, 5, 6, 9, 14};
  const unsigned group = b.Get(3);
  return kBase[group] + b.Get(kWidth[group]);
}

}  // namespace

std::string view_DecodeLossless(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                std::uint32_t height, int bytesPerPixel, std::vector<std::uint8_t>& out) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return "unsupported pixel size";
  // Stands in for every neighbour outside the image, including the whole row above the first.
  const std::uint32_t margin = bytesPerPixel == 1 ? 0x00u : 0xFFFFFFFFu;
  // Pixels held whole: one byte, or four bytes (the fourth of a three-byte pixel stays at the margin value).
  std::vector<std::uint32_t> previous(width, margin);
  std::vector<std::uint32_t> current(width, margin);
  out.assign(static_cast<std::size_t>(width) * height * bytesPerPixel, 0);
  const auto prev = [&](std::int64_t x) { return x < 0 || x >= width ? margin : previous[x]; };
  const auto left = [&](std::int64_t x) { return x <= 0 ? margin : current[x - 1]; };
  std::array<int, 5> list = {kLeft, kUp, kUpLeft, kUpRight, kFar};
  Bits bits(data, size);
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  int table = 0;
  int adjust = 0;
  const auto finishPixel = [&](std::uint32_t value) {
    current[x] = value;
    std::uint8_t* at = out.data() + (static_cast<std::size_t>(y) * width + x) * bytesPerPixel;
    for (int k = 0; k < bytesPerPixel; ++k) {
      at[k] = static_cast<std::uint8_t>(bytesPerPixel == 1 ? value : value >> (24 - 8 * k));
    }
    // Wrapping here lets a run go on into the next row, where its references then read the row
    // just finished.
    if (++x == width) {
      x = 0;
      ++y;
      previous.swap(current);
    }
  };
  try {
    // Must precede the first token, since finishPixel would index an empty row.
    if (width == 0 || height == 0) throw Fault{"empty image"};
    while (true) {
      const int symbol = Symbol(bits, table);
      if (symbol == 6) {
        if (bits.Get(1) == 0) {
          table ^= 1;
          continue;
        }
        // With the symbol's five ones, the end code is eight ones in a row. Whatever follows it is
        // not read.
        if (bits.Get(2) != 3) throw Fault{"unknown escape"};
        break;
      }
      if (y >= height) throw Fault{"a token after the last pixel"};
      if (symbol == 0) {
        // Components from the most significant byte of the held pixel; a three-byte pixel keeps its fourth.
        const std::uint32_t was = left(x);
        std::uint32_t value = bytesPerPixel == 1 ? 0 : 0xFFFFFFFFu;
        const int components = bytesPerPixel;
        for (int k = 0; k < components; ++k) {
          const int shift = bytesPerPixel == 1 ? 0 : 24 - 8 * k;
          // Sums wrap modulo 256: 250 + 10 gives 4, and 2 - 6 gives 252.
          const auto byte = static_cast<std::uint32_t>((((was >> shift) & 0xFF) + Difference(bits)) & 0xFF);
          value = (value & ~(0xFFu << shift)) | (byte << shift);
        }
        finishPixel(value);
        adjust = 0;
        continue;
      }
      // After a run that could have been longer, the same reference again would be pointless, so
      // symbol 1 then means position 2. A table switch in between keeps this shift.
      const int position = symbol + adjust;
      if (position > 5) throw Fault{"run names list position 6"};
      const unsigned length = LengthCode(bits);
      const int kind = list[position - 1];
      for (unsigned i = 0; i < length; ++i) {
        if (y >= height) throw Fault{"run past the last pixel"};
        std::uint32_t value = margin;
        switch (kind) {
          case kLeft: value = left(x); break;
          case kUp: value = prev(x); break;
          // Widened to signed first, so that column 0 gives -1 and thus the margin instead of
          // wrapping around.
          case kUpLeft: value = prev(static_cast<std::int64_t>(x) - 1); break;
          case kUpRight: value = prev(static_cast<std::int64_t>(x) + 1); break;
          default:
            // The far reference depends on the format: eight pixels back in this row for one byte,
            // two to the right in the row above otherwise.
            value = bytesPerPixel == 1 ? (x < 8 ? margin : current[x - 8]) : prev(static_cast<std::int64_t>(x) + 2);
            break;
        }
        finishPixel(value);
      }
      // Moves the used reference to the front: position 3 turns left, up, up-left into up-left,
      // left, up.
      std::rotate(list.begin(), list.begin() + position - 1, list.begin() + position);
      // A run of the longest length may need continuing from the same reference, so position 1
      // stays reachable.
      adjust = length < kLongestRun ? 1 : 0;
    }
    if (y < height) throw Fault{"end code before the last pixel"};
  } catch (const Fault& f) {
    return f.message;
  }
  return "";
}
