// A decoder of the lossless image coder's stream, written from the format's description alone, for tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lossless_reference {

using Bytes = std::vector<std::uint8_t>;

// Hands out a byte vector's bits one at a time, highest bit of each byte first, so the first bit
// read from 0x80 is 1. It keeps a reference to the vector, which must outlive the reader.
class BitReader {
public:
  explicit BitReader(const Bytes& b) : bytes_(b) {}
  bool Bit(int* out)
  {
    if (pos_ >= bytes_.size() * 8) {
      return false;
    }
    *out = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return true;
  }
  // Gathers n bits with the first one read as the most significant: 1, 1, 0 gives 6. On a short
  // stream it returns false and leaves `*out` alone, but the bits before the end stay consumed.
  bool Bits(int n, std::uint32_t* out)
  {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      int b = 0;
      if (!Bit(&b)) {
        return false;
      }
      v = (v << 1) | static_cast<std::uint32_t>(b);
    }
    *out = v;
    return true;
  }
  size_t Position() const { return pos_; }
  size_t Size() const { return bytes_.size() * 8; }

private:
  const Bytes& bytes_;
  size_t pos_ = 0;
};

// For 'r', `symbol` is the value as read, before `adjust` is added. Both 's' and 'e' carry symbol
// 6 and length 0.
struct Token {
  char what;  // 'p' pixel, 'r' run, 's' table switch, 'e' end
  int symbol;
  std::uint32_t length;
};

// After a failure `ok` stays false, `error` gives the reason and bit position, and `pixels` and
// `tokens` hold what was decoded up to then.
struct Decoded {
  bool ok = false;
  std::string error;
  Bytes pixels;  // the source layout: 1, 3 or 4 bytes per pixel
  std::vector<Token> tokens;
};

// Decodes `width` x `height` pixels of `components` bytes (1, 3 or 4).
inline Decoded Decode(const Bytes& stream, int width, int height, int components)
{
  Decoded d;
  BitReader in(stream);
  const std::uint8_t margin = components == 1 ? 0x00 : 0xFF;
  using Pixel = std::array<std::uint8_t, 4>;
  const Pixel marginPixel = {margin, margin, margin, margin};
  std::vector<Pixel> previous(static_cast<size_t>(width), marginPixel);
  std::vector<Pixel> current(static_cast<size_t>(width), marginPixel);
  int x = 0;
  int y = 0;
  int table = 0;
  int adjust = 0;
  // Reference kinds: 0 left, 1 up, 2 up-left, 3 up-right, 4 far.
  std::array<int, 5> list = {0, 1, 2, 3, 4};

  // Columns outside the row read as the margin, so references need no edge cases of their own.
  auto at = [&](const std::vector<Pixel>& row, int col) { return col < 0 || col >= width ? marginPixel : row[col]; };
  auto reference = [&](int kind) {
    switch (kind) {
      case 0:
        return at(current, x - 1);
      case 1:
        return at(previous, x);
      case 2:
        return at(previous, x - 1);
      case 3:
        return at(previous, x + 1);
      default:
        // With one component the far reference lies eight pixels back in the same row; otherwise
        // it is one row up and two columns right.
        return components == 1 ? at(current, x - 8) : at(previous, x + 2);
    }
  };
  auto fail = [&](const std::string& why) {
    d.error = why + " at bit " + std::to_string(in.Position());
    return d;
  };
  auto store = [&](const Pixel& p) {
    current[x] = p;
    for (int c = 0; c < components; ++c) {
      d.pixels.push_back(p[c]);
    }
    if (++x == width) {
      // The swapped-in row still holds old pixels. That does no harm, because references into
      // `current` only look left of x, where this row is already written.
      previous.swap(current);
      x = 0;
      ++y;
    }
  };
  // Codes are 0, 10, 110 and 111 plus two bits. The table only decides which of symbols 0 and 1
  // gets the one-bit code; 110 is 2, and 111xx gives 3 to 6.
  auto readSymbol = [&](int* symbol) {
    int b = 0;
    if (!in.Bit(&b)) {
      return false;
    }
    if (b == 0) {
      *symbol = table == 0 ? 1 : 0;
      return true;
    }
    if (!in.Bit(&b)) {
      return false;
    }
    if (b == 0) {
      *symbol = table == 0 ? 0 : 1;
      return true;
    }
    if (!in.Bit(&b)) {
      return false;
    }
    if (b == 0) {
      *symbol = 2;
      return true;
    }
    std::uint32_t two = 0;
    if (!in.Bits(2, &two)) {
      return false;
    }
    *symbol = 3 + static_cast<int>(two);
    return true;
  };
  // The ranges join without gaps: 00 is 1, 01x is 2 to 3, 100x is 4 to 5, 101xx is 6 to 9, 110xxxx
  // is 10 to 25, and 111 leads to the long forms from 26.
  auto readLength = [&](std::uint32_t* length) {
    std::uint32_t p = 0;
    std::uint32_t extra = 0;
    if (!in.Bits(2, &p)) {
      return false;
    }
    if (p == 0) {
      *length = 1;
      return true;
    }
    if (p == 1) {
      if (!in.Bits(1, &extra)) {
        return false;
      }
      *length = 2 + extra;
      return true;
    }
    int b = 0;
    if (!in.Bit(&b)) {
      return false;
    }
    const std::uint32_t three = (p << 1) | static_cast<std::uint32_t>(b);  // 100 .. 111
    struct Short {
      std::uint32_t base;
      int bits;
    };
    const Short shortForms[] = {{4, 1}, {6, 2}, {10, 4}};
    if (three < 7) {
      const Short s = shortForms[three - 4];
      if (!in.Bits(s.bits, &extra)) {
        return false;
      }
      *length = s.base + extra;
      return true;
    }
    std::uint32_t sub = 0;
    if (!in.Bits(3, &sub)) {
      return false;
    }
    // Each base is the previous base plus 2 to the power of its bits, as in 162 + 512 = 674. The
    // longest run is 674 + 16383 = 17057.
    const Short longForms[] = {{26, 3}, {34, 3}, {42, 3}, {50, 4}, {66, 5}, {98, 6}, {162, 9}, {674, 14}};
    const Short s = longForms[sub];
    if (!in.Bits(s.bits, &extra)) {
      return false;
    }
    *length = s.base + extra;
    return true;
  };
  // Beyond 0, 1 and -1, the sign bit comes before the magnitude bits: 100 1 10 is -(4 + 2) = -6.
  // The largest magnitude is 80 + 63 = 143.
  auto readDifference = [&](int* v) {
    std::uint32_t p = 0;
    if (!in.Bits(3, &p)) {
      return false;
    }
    if (p <= 2) {
      *v = p == 0 ? 0 : (p == 1 ? 1 : -1);
      return true;
    }
    int base = 0;
    int bits = 0;
    if (p == 3) {
      base = 2, bits = 1;
    } else if (p == 4) {
      base = 4, bits = 2;
    } else if (p == 5) {
      base = 8, bits = 3;
    } else if (p == 6) {
      base = 16, bits = 5;
    } else {
      int b = 0;
      if (!in.Bit(&b)) {
        return false;
      }
      base = b == 0 ? 48 : 80;
      bits = b == 0 ? 5 : 6;
    }
    std::uint32_t sign = 0;
    std::uint32_t extra = 0;
    if (!in.Bits(1, &sign) || !in.Bits(bits, &extra)) {
      return false;
    }
    const int magnitude = base + static_cast<int>(extra);
    *v = sign != 0 ? -magnitude : magnitude;
    return true;
  };

  for (;;) {
    int symbol = 0;
    if (!readSymbol(&symbol)) {
      return fail("stream ends inside a symbol");
    }
    if (symbol == 0) {
      if (y >= height) {
        return fail("pixel past the image");
      }
      Pixel p = marginPixel;
      const Pixel left = at(current, x - 1);
      for (int c = 0; c < components; ++c) {
        int v = 0;
        if (!readDifference(&v)) {
          return fail("stream ends inside a difference");
        }
        // The sum wraps modulo 256, so 250 + 10 stores 4 and 3 - 5 stores 254.
        p[c] = static_cast<std::uint8_t>((left[c] + v) & 0xFF);
      }
      d.tokens.push_back({'p', 0, 1});
      store(p);
      adjust = 0;
    } else if (symbol <= 5) {
      // After a run below the maximum length, position 1 holds the reference just used, so symbols
      // count from position 2. Symbol 5 would then name position 6, which does not exist.
      const int j = symbol + adjust;
      if (j > 5) {
        return fail("run names list position " + std::to_string(j));
      }
      std::uint32_t length = 0;
      if (!readLength(&length)) {
        return fail("stream ends inside a length");
      }
      const int kind = list[j - 1];
      for (std::uint32_t i = 0; i < length; ++i) {
        if (y >= height) {
          return fail("run past the image");
        }
        // The reference is looked up again for each pixel, so a run can copy pixels it has just
        // written and carry on across row ends.
        store(reference(kind));
      }
      // Moves the used kind to the front: position 3 of {0, 1, 2, 3, 4} leaves {2, 0, 1, 3, 4}.
      for (int k = j - 1; k > 0; --k) {
        list[k] = list[k - 1];
      }
      list[0] = kind;
      // A run of 17057 may have been cut by the length limit, so the next one may name the same
      // reference again.
      adjust = length < 17057 ? 1 : 0;
      d.tokens.push_back({'r', symbol, length});
    } else {
      int b = 0;
      if (!in.Bit(&b)) {
        return fail("stream ends after an escape");
      }
      if (b == 0) {
        table ^= 1;
        d.tokens.push_back({'s', 6, 0});
        // A table switch leaves `adjust` and the list as they were, so a run after it is still
        // numbered from the run before it.
        continue;
      }
      std::uint32_t two = 0;
      // With the escape 11111 and the 1 already read, these two ones complete an end code of eight
      // one bits.
      if (!in.Bits(2, &two) || two != 3) {
        return fail("bad end code");
      }
      d.tokens.push_back({'e', 6, 0});
      // Padding: ones up to the byte boundary, then nothing.
      while (in.Position() % 8 != 0) {
        int pad = 0;
        if (!in.Bit(&pad) || pad != 1) {
          return fail("padding is not all ones");
        }
      }
      if (in.Position() != in.Size()) {
        return fail("bytes after the end code");
      }
      // Storing the last pixel of a row resets x and advances y, so a full image ends at column 0
      // of row `height`.
      if (y != height || x != 0) {
        return fail("stream ends at row " + std::to_string(y) + " column " + std::to_string(x));
      }
      d.ok = true;
      return d;
    }
  }
}

}  // namespace lossless_reference
