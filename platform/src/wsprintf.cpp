// The wsprintf family: printf-style formatting without floating point, bounded by the caller's or the
// function's own output limit.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "win/text.h"

namespace {

// Turns a format string and a variable argument list into char or char16_t text, with one set of
// templates for both. The exported functions check their pointers and go through FormatList to
// Format, which walks the format, has ParseConversion describe each '%', fetches the argument and
// passes it to Emit for text or EmitNumber for digits. All output goes through one Writer, which
// alone decides whether a piece still fits. String arguments first become a Rendered, so that
// width and precision count characters while the Writer counts units. What does not fit is
// dropped, and the result is still terminated.
constexpr char16_t kNullText[] = u"(null)";
constexpr std::size_t kNullTextLength = 6;
// EmitNumber fills its buffer without a bounds check, so this must cover the smallest base passed
// to it. Bases 10 and 16, the ones used here, need at most 20 and 16 digits.
constexpr int kNumberCapacity = 64;  // digits of a 64-bit number in base 2 at most

// Format makes a fresh one for each '%', so no flag carries over. Precision 0 is not the same as
// none: "%.0s" writes nothing, "%s" the whole string.
struct Conversion {
  bool left = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  enum class Size { Default, Short, Long, Wide64 } size = Size::Default;
  char16_t type = 0;
};

// Writes characters of the output type and stops before the terminator's place; a character that needs more
// than one unit (a double-byte character) is written whole or not at all.
template <typename CharT>
struct Writer {
  CharT* out;
  // Must be at least 1, because Finish stores the terminator without a check.
  std::size_t limit;  // with the terminator
  std::size_t count = 0;
  // Once set it stays set, so a short piece cannot land behind a longer one that was dropped.
  bool full = false;

  void Put(const CharT* units, std::size_t n) {
    // The extra 1 keeps the terminator's place. With limit 4 and count 3, one more unit gives 3 +
    // 1 + 1 = 5 and is refused, so three units are the most that fit.
    if (full || count + n + 1 > limit) {
      full = true;
      return;
    }
    std::memcpy(out + count, units, n * sizeof(CharT));
    count += n;
  }
  void Put(CharT c) { Put(&c, 1); }
  void Repeat(CharT c, int n) {
    // Stops as soon as the output is full, so a huge width costs no more steps than there is room.
    for (int i = 0; i < n && !full; ++i) {
      Put(c);
    }
  }
  // Put keeps count at limit - 1 or below, so this store stays inside the buffer.
  void Finish() { out[count] = 0; }
};

// Text of one argument in the output's character type, split into characters (units per character).
template <typename CharT>
struct Rendered {
  std::vector<CharT> units;
  // The entries add up to units.size(); Emit relies on this when it steps through the units.
  std::vector<std::uint8_t> lengths;  // units of each character
};

// n characters of a wide string as output characters; those the ANSI code page lacks become its default.
template <typename CharT>
Rendered<CharT> FromWide(const char16_t* s, std::size_t n) {
  Rendered<CharT> text;
  if constexpr (std::is_same_v<CharT, char16_t>) {
    text.units.assign(s, s + n);
    // Each UTF-16 unit counts as one character here, so a surrogate pair uses up two of the width
    // or precision.
    text.lengths.assign(n, 1);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // A high surrogate is converted together with the unit after it, since half a pair has no
      // ANSI form. As the last unit it goes alone, which keeps the read within n.
      const std::size_t units = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
      char bytes[8];
      const int k = WideCharToMultiByte(CP_ACP, 0, s + i, static_cast<int>(units), bytes, sizeof bytes, nullptr, nullptr);
      for (int j = 0; j < k; ++j) {
        text.units.push_back(bytes[j]);
      }
      // A character that produced no bytes gets no entry, so it takes up no width.
      if (k > 0) {
        text.lengths.push_back(static_cast<std::uint8_t>(k));
      }
      // Skips the second unit of a pair; the loop's own step covers the first.
      i += units - 1;
    }
  }
  return text;
}

// n bytes of an ANSI string as output characters.
template <typename CharT>
Rendered<CharT> FromAnsi(const char* s, std::size_t n) {
  Rendered<CharT> text;
  if constexpr (std::is_same_v<CharT, char>) {
    // Characters of the ANSI code page: a lead byte keeps its trail byte.
    for (std::size_t i = 0; i < n;) {
      // A lead byte at the very end counts as a single byte, so the trail byte is not read from
      // beyond n.
      const std::size_t k = (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < n) ? 2 : 1;
      text.units.insert(text.units.end(), s + i, s + i + k);
      text.lengths.push_back(static_cast<std::uint8_t>(k));
      i += k;
    }
  } else {
    // MultiByteToWideChar treats a length of zero as an error, so empty text skips the call and
    // stays empty.
    if (n != 0) {
      // The first call only measures; the second fills the buffer sized from it.
      const int count = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
      if (count > 0) {
        text.units.resize(static_cast<std::size_t>(count));
        MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), text.units.data(), count);
        text.lengths.assign(static_cast<std::size_t>(count), 1);
      }
    }
  }
  return text;
}

// Writes a text with the width, alignment and string precision of the conversion.
template <typename CharT>
void Emit(Writer<CharT>& w, const Conversion& conv, const Rendered<CharT>& text, bool applyPrecision) {
  std::size_t chars = text.lengths.size();
  // Precision cuts whole characters, never the middle of a double-byte one. A %c conversion passes
  // false here and ignores precision.
  if (applyPrecision && conv.precision >= 0 && chars > static_cast<std::size_t>(conv.precision)) {
    chars = static_cast<std::size_t>(conv.precision);
  }
  // Counted in characters after the cut: "%-5.2s" with "abc" keeps two, so pad is 3 and the result
  // is "ab" and three spaces.
  const int pad = conv.width > static_cast<int>(chars) ? conv.width - static_cast<int>(chars) : 0;
  if (!conv.left) {
    // The zero flag pads text too: "%05s" with "ab" gives "000ab". With left alignment the padding
    // is behind the text and is spaces.
    w.Repeat(static_cast<CharT>(conv.zero ? '0' : ' '), pad);
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < chars && !w.full; ++i) {
    w.Put(text.units.data() + at, text.lengths[i]);
    at += text.lengths[i];
  }
  if (conv.left) {
    w.Repeat(static_cast<CharT>(' '), pad);
  }
}

// Digits of a number with the sign, prefix, precision (minimum digits) and zero padding of the conversion.
template <typename CharT>
void EmitNumber(Writer<CharT>& w, const Conversion& conv, std::uint64_t magnitude, bool negative, unsigned base,
                bool upper, const char* prefix) {
  char digits[kNumberCapacity];
  int n = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first and are written backwards below. Testing at the end gives zero
  // its one digit, even with precision 0.
  do {
    digits[n++] = alphabet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  const int headLength = (negative ? 1 : 0) + static_cast<int>(std::strlen(prefix));
  int zeros = conv.precision > n ? conv.precision - n : 0;
  // Zero padding applies only without left alignment and without a precision. "%#08x" with 42 has
  // two digits and a two-character prefix, so zeros is 8 - 2 - 2 = 4 and the result is "0x00002a".
  if (conv.zero && !conv.left && conv.precision < 0 && conv.width > headLength + n) {
    zeros = conv.width - headLength - n;
  }
  // With "%8.4d" and -42, zeros is 2 and total is 1 + 2 + 2 = 5, so three spaces come before
  // "-0042". The spaces must precede the sign, the zeros follow it.
  const int total = headLength + zeros + n;
  const int pad = conv.width > total ? conv.width - total : 0;
  if (!conv.left) {
    w.Repeat(static_cast<CharT>(' '), pad);
  }
  if (negative) {
    w.Put(static_cast<CharT>('-'));
  }
  for (const char* q = prefix; *q != 0; ++q) {
    w.Put(static_cast<CharT>(*q));
  }
  w.Repeat(static_cast<CharT>('0'), zeros);
  while (n > 0) {
    w.Put(static_cast<CharT>(digits[--n]));
  }
  if (conv.left) {
    w.Repeat(static_cast<CharT>(' '), pad);
  }
}

// The precision test comes before the read, so a string with a precision needs no terminator
// within that many units.
std::size_t WideLength(const char16_t* s, int precision) {
  std::size_t n = 0;
  while ((precision < 0 || n < static_cast<std::size_t>(precision)) && s[n] != 0) {
    ++n;
  }
  return n;
}

// Precision limits bytes here and characters later in Emit, so double-byte text is bounded by
// whichever is reached first.
std::size_t AnsiLength(const char* s, int precision) {
  std::size_t n = 0;
  while ((precision < 0 || n < static_cast<std::size_t>(precision)) && s[n] != 0) {
    ++n;
  }
  return n;
}

// Reads the conversion after a '%'; answers the position after it, or null at the end of the format.
template <typename CharT>
const CharT* ParseConversion(const CharT* p, Conversion& conv) {
  // Flags may come in any order and repeat. A leading '0' is taken here, so in "%010d" the first
  // zero is the flag and the width is 10.
  for (;; ++p) {
    if (*p == '-') {
      conv.left = true;
    } else if (*p == '#') {
      conv.alternate = true;
    } else if (*p == '0') {
      conv.zero = true;
    } else {
      break;
    }
  }
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once the width has reached the limit, further digits are consumed but not added. The value
    // stays below ten times the limit and cannot overflow. Precision works the same way.
    conv.width = conv.width < WSPRINTF_LIMIT ? conv.width * 10 + (*p - '0') : conv.width;
  }
  if (*p == '.') {
    ++p;
    // A '.' without digits means precision 0.
    conv.precision = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      conv.precision = conv.precision < WSPRINTF_LIMIT ? conv.precision * 10 + (*p - '0') : conv.precision;
    }
  }
  if (*p == 'h') {
    conv.size = Conversion::Size::Short;
    ++p;
  } else if (*p == 'l') {
    conv.size = Conversion::Size::Long;
    ++p;
  } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    // The comparisons stop at the first mismatch, so the test does not read past the format's
    // terminator.
    conv.size = Conversion::Size::Wide64;
    p += 3;
  }
  if (*p == 0) {
    return nullptr;
  }
  conv.type = static_cast<char16_t>(*p);
  return p + 1;
}

// Takes the list by pointer, so each va_arg here moves on the list that FormatList owns. The
// format decides the types read; an argument of another type would put the later ones out of step.
template <typename CharT>
int Format(CharT* out, std::size_t limit, const CharT* format, va_list* args) {
  constexpr bool kWide = std::is_same_v<CharT, char16_t>;
  Writer<CharT> w{out, limit};
  for (const CharT* p = format; *p != 0 && !w.full;) {
    if (*p != '%') {
      w.Put(*p++);
      continue;
    }
    Conversion conv;
    const CharT* next = ParseConversion(p + 1, conv);
    // The format ended inside a conversion. What was written so far is kept and terminated.
    if (next == nullptr) {
      break;
    }
    p = next;
    // Which strings and characters are wide: the form's own for lower case, the other for upper case; the 'h'
    // and 'l' prefixes choose ANSI and wide outright.
    bool wideArg = (conv.type == 's' || conv.type == 'c') == kWide;
    if (conv.size == Conversion::Size::Short) {
      wideArg = false;
    } else if (conv.size == Conversion::Size::Long) {
      wideArg = true;
    }
    switch (conv.type) {
      case '%':
        // Takes no argument and ignores width and flags.
        w.Put(static_cast<CharT>('%'));
        break;
      case 'c':
      case 'C': {
        // Characters arrive promoted to int and are narrowed afterwards. A zero character is
        // written and counted like the others.
        const int value = va_arg(*args, int);
        if (wideArg) {
          const char16_t c = static_cast<char16_t>(value);
          Emit(w, conv, FromWide<CharT>(&c, 1), false);
        } else {
          const char c = static_cast<char>(value);
          Emit(w, conv, FromAnsi<CharT>(&c, 1), false);
        }
        break;
      }
      case 's':
      case 'S': {
        const void* arg = va_arg(*args, const void*);
        if (arg == nullptr) {
          Emit(w, conv, FromWide<CharT>(kNullText, kNullTextLength), true);
        } else if (wideArg) {
          const auto* s = static_cast<const char16_t*>(arg);
          Emit(w, conv, FromWide<CharT>(s, WideLength(s, conv.precision)), true);
        } else {
          const auto* s = static_cast<const char*>(arg);
          Emit(w, conv, FromAnsi<CharT>(s, AnsiLength(s, conv.precision)), true);
        }
        break;
      }
      case 'd':
      case 'i': {
        std::int64_t value;
        if (conv.size == Conversion::Size::Wide64) {
          value = va_arg(*args, long long);
        } else if (conv.size == Conversion::Size::Short) {
          // Short arguments arrive as int, so the cast brings back their range: 65535 with "%hd"
          // prints -1.
          value = static_cast<short>(va_arg(*args, int));
        } else {
          value = va_arg(*args, int);
        }
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude, 2 to the
        // 63rd, has no signed form.
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        EmitNumber(w, conv, magnitude, value < 0, 10, false, "");
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        std::uint64_t value;
        if (conv.size == Conversion::Size::Wide64) {
          value = va_arg(*args, unsigned long long);
        } else if (conv.size == Conversion::Size::Short) {
          value = static_cast<unsigned short>(va_arg(*args, unsigned));
        } else {
          value = va_arg(*args, unsigned);
        }
        if (conv.type == 'u') {
          EmitNumber(w, conv, value, false, 10, false, "");
        } else {
          const bool upper = conv.type == 'X';
          // Zero gets no prefix, even with '#'.
          const char* prefix = (conv.alternate && value != 0) ? (upper ? "0X" : "0x") : "";
          EmitNumber(w, conv, value, false, 16, upper, prefix);
        }
        break;
      }
      case 'p': {
        // A pointer as all of its hexadecimal digits, upper case.
        const auto value = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
        Conversion digits = conv;
        // Replaces a precision from the format: 16 digits with 8-byte pointers. As a precision is
        // then set, the zero flag has no effect.
        digits.precision = static_cast<int>(sizeof(void*) * 2);
        EmitNumber(w, digits, value, false, 16, true, "");
        break;
      }
      default:
        // An unknown conversion shows its letter.
        w.Put(static_cast<CharT>(conv.type));
        break;
    }
  }
  w.Finish();
  // The units written without the terminator, also when the output was cut.
  return static_cast<int>(w.count);
}

template <typename CharT>
int FormatList(CharT* out, std::size_t limit, const CharT* format, va_list args) {
  // Where va_list is an array type, a parameter of it is really a pointer, and its address would
  // not be a va_list*. The local copy has the right type and leaves the caller's list where it
  // was.
  va_list copy;
  va_copy(copy, args);
  const int n = Format(out, limit, format, &copy);
  va_end(copy);
  return n;
}

}  // namespace

// The buffer needs room for WSPRINTF_LIMIT units, since no capacity is passed in to hold the
// output to less.
WINBASEAPI int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
  if (out == nullptr || format == nullptr) {
    return 0;
  }
  return FormatList(out, WSPRINTF_LIMIT, format, args);
}

WINBASEAPI int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintfW(out, format, args);
  va_end(args);
  return n;
}

WINBASEAPI int wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
  if (out == nullptr || format == nullptr) {
    return 0;
  }
  return FormatList(out, WSPRINTF_LIMIT, format, args);
}

WINBASEAPI int wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

// Capacity counts units including the terminator, so 1 gives an empty string. Below 1 there is no
// place even for that, hence -1 with nothing written.
WINBASEAPI int wvnsprintfW(LPWSTR out, int capacity, LPCWSTR format, va_list args) {
  if (out == nullptr || format == nullptr || capacity < 1) {
    return -1;
  }
  return FormatList(out, static_cast<std::size_t>(capacity), format, args);
}

WINBASEAPI int wnsprintfW(LPWSTR out, int capacity, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvnsprintfW(out, capacity, format, args);
  va_end(args);
  return n;
}

WINBASEAPI int wvnsprintfA(LPSTR out, int capacity, LPCSTR format, va_list args) {
  if (out == nullptr || format == nullptr || capacity < 1) {
    return -1;
  }
  return FormatList(out, static_cast<std::size_t>(capacity), format, args);
}

WINBASEAPI int wnsprintfA(LPSTR out, int capacity, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvnsprintfA(out, capacity, format, args);
  va_end(args);
  return n;
}
