// Code pages of the process and the conversions between them and UTF-16 (MultiByteToWideChar and its reverse).
#include <iconv.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "win/error.h"
#include "win/text.h"

namespace {

constexpr UINT kDefaultAcp = 932;  // a Japanese Windows, as the sample printer's users run
constexpr UINT kCp437 = 437;
constexpr UINT kCp932 = 932;
constexpr UINT kCp1252 = 1252;
constexpr BYTE kDefaultByte = '?';
constexpr char16_t kReplacement = 0xFFFD;   // what an invalid UTF-8 sequence becomes
constexpr char16_t kDefault932 = 0x30FB;    // what an undefined double-byte character of 932 becomes
constexpr char16_t kKatakanaFirst = 0xFF61; // half-width katakana U+FF61-U+FF9F are the bytes 0xA1-0xDF
constexpr BYTE kKatakanaLow = 0xA1;
constexpr BYTE kKatakanaHigh = 0xDF;
constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

std::atomic<UINT> g_acp{kDefaultAcp};

// 1252 differs from Latin-1 only in 0x80-0x9F; the five bytes it leaves undefined pass through as C1 controls.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool Is932Lead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
int LeadIndex(BYTE b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0x9F - 0x81 + 1); }

// Runs one conversion through an iconv descriptor; answers the bytes written or -1.
int IconvOne(iconv_t cd, const char* in, std::size_t inLength, char* out, std::size_t outCapacity) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t inLeft = inLength;
  std::size_t outLeft = outCapacity;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
    return -1;
  }
  return static_cast<int>(outCapacity - outLeft);
}

// The tables of 932, built once from the system's iconv converter. The descriptors live only while the tables
// are built, so no descriptor is ever shared between threads.
struct Tables932 {
  bool installed = false;
  char16_t decode[kLeadCount][256] = {};  // 0: the pair is undefined
  std::uint16_t encode[0x10000] = {};     // 0: unmappable; below 0x100 one byte, else lead << 8 | trail
};

const Tables932& Get932() {
  static const std::unique_ptr<Tables932> tables = [] {
    auto t = std::make_unique<Tables932>();
    iconv_t toWide = iconv_open("UTF-16LE", "CP932");
    iconv_t fromWide = iconv_open("CP932", "UTF-16LE");
    if (toWide != reinterpret_cast<iconv_t>(-1) && fromWide != reinterpret_cast<iconv_t>(-1)) {
      t->installed = true;
      for (int b = 0; b < 0x80; ++b) {
        t->encode[b] = static_cast<std::uint16_t>(b);
      }
      for (int b = kKatakanaLow; b <= kKatakanaHigh; ++b) {
        t->encode[kKatakanaFirst + (b - kKatakanaLow)] = static_cast<std::uint16_t>(b);
      }
      for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!Is932Lead(static_cast<BYTE>(lead))) {
          continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
          const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          unsigned char out[8];
          if (IconvOne(toWide, in, 2, reinterpret_cast<char*>(out), sizeof out) != 2) {
            continue;  // undefined, or not a single UTF-16 unit
          }
          const char16_t u = static_cast<char16_t>(out[0] | (out[1] << 8));
          if (u == 0) {
            continue;
          }
          t->decode[LeadIndex(static_cast<BYTE>(lead))][trail] = u;
          if (t->encode[u] != 0) {
            continue;
          }
          // Several pairs can decode to one character; the converter's own encoding says which one is preferred.
          unsigned char back[4];
          const char wide[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
          const int n = IconvOne(fromWide, wide, 2, reinterpret_cast<char*>(back), sizeof back);
          if (n == 2) {
            t->encode[u] = static_cast<std::uint16_t>((back[0] << 8) | back[1]);
          } else if (n == 1) {
            t->encode[u] = back[0];
          }
        }
      }
    }
    if (toWide != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(toWide);
    }
    if (fromWide != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(fromWide);
    }
    return t;
  }();
  return *tables;
}

// A single-byte code page that the system's iconv converter supplies (437).
struct TablesSbcs {
  bool installed = false;
  char16_t decode[256] = {};
  bool defined[256] = {};
};

const TablesSbcs& Get437() {
  static const TablesSbcs tables = [] {
    TablesSbcs t;
    iconv_t cd = iconv_open("UTF-16LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      return t;
    }
    t.installed = true;
    for (int b = 0; b < 256; ++b) {
      const char in = static_cast<char>(b);
      unsigned char out[8];
      if (IconvOne(cd, &in, 1, reinterpret_cast<char*>(out), sizeof out) == 2) {
        t.decode[b] = static_cast<char16_t>(out[0] | (out[1] << 8));
        t.defined[b] = true;
      }
    }
    iconv_close(cd);
    return t;
  }();
  return tables;
}

// Code page ids after CP_ACP and friends are resolved; 0 when not installed.
UINT Resolve(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return g_acp.load();
    case CP_OEMCP:
      return GetOEMCP();
    case kCp1252:
    case CP_UTF8:
      return codePage;
    case kCp932:
      return Get932().installed ? codePage : 0;
    case kCp437:
      return Get437().installed ? codePage : 0;
    default:
      return 0;
  }
}

// Writes UTF-16 units, or only counts them when the capacity is 0; remembers an overflow.
struct WideSink {
  WCHAR* out;
  std::size_t capacity;
  std::size_t count = 0;
  bool overflow = false;

  void Put(const char16_t* units, std::size_t n) {
    if (capacity != 0) {
      if (count + n > capacity) {
        overflow = true;
        return;
      }
      std::memcpy(out + count, units, n * sizeof(char16_t));
    }
    count += n;
  }
};

struct ByteSink {
  char* out;
  std::size_t capacity;
  std::size_t count = 0;
  bool overflow = false;

  void Put(const BYTE* bytes, std::size_t n) {
    if (capacity != 0) {
      if (count + n > capacity) {
        overflow = true;
        return;
      }
      std::memcpy(out + count, bytes, n);
    }
    count += n;
  }
};

// Decodes one UTF-8 sequence at in[0..n). Answers the bytes used (at least 1) and sets ok; an invalid sequence
// uses its longest valid prefix, so that the bytes after it are decoded afresh.
std::size_t DecodeUtf8(const BYTE* in, std::size_t n, char32_t& cp, bool& ok) {
  const BYTE b0 = in[0];
  ok = false;
  cp = kReplacement;
  if (b0 < 0x80) {
    cp = b0;
    ok = true;
    return 1;
  }
  std::size_t length;
  char32_t value;
  BYTE low = 0x80;
  BYTE high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) {
      low = 0xA0;  // no overlong forms
    } else if (b0 == 0xED) {
      high = 0x9F;  // no surrogates
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) {
      low = 0x90;
    } else if (b0 == 0xF4) {
      high = 0x8F;  // nothing above U+10FFFF
    }
  } else {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= n) {
      return i;
    }
    const BYTE b = in[i];
    if (b < low || b > high) {
      return i;
    }
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  ok = true;
  return length;
}

void PutCodePoint(WideSink& sink, char32_t cp) {
  if (cp >= 0x10000) {
    const char32_t v = cp - 0x10000;
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    sink.Put(pair, 2);
  } else {
    const char16_t unit = static_cast<char16_t>(cp);
    sink.Put(&unit, 1);
  }
}

// Converts bytes to UTF-16 into the sink; false when an invalid sequence is met and invalidStops is set.
bool DecodeBytes(UINT cp, const BYTE* in, std::size_t n, bool invalidStops, WideSink& sink) {
  std::size_t i = 0;
  while (i < n && !sink.overflow) {
    const BYTE b = in[i];
    if (cp == CP_UTF8) {
      char32_t value;
      bool ok;
      i += DecodeUtf8(in + i, n - i, value, ok);
      if (!ok && invalidStops) {
        return false;
      }
      PutCodePoint(sink, value);
    } else if (cp == kCp1252) {
      const char16_t u = (b >= 0x80 && b <= 0x9F) ? k1252High[b - 0x80] : b;
      sink.Put(&u, 1);
      ++i;
    } else if (cp == kCp437) {
      const TablesSbcs& t = Get437();
      if (!t.defined[b] && invalidStops) {
        return false;
      }
      const char16_t u = t.defined[b] ? t.decode[b] : u'?';
      sink.Put(&u, 1);
      ++i;
    } else {  // 932
      char16_t u;
      if (b < 0x80) {
        u = b;
        ++i;
      } else if (b >= kKatakanaLow && b <= kKatakanaHigh) {
        u = static_cast<char16_t>(kKatakanaFirst + (b - kKatakanaLow));
        ++i;
      } else if (Is932Lead(b) && i + 1 < n && Get932().decode[LeadIndex(b)][in[i + 1]] != 0) {
        u = Get932().decode[LeadIndex(b)][in[i + 1]];
        i += 2;
      } else {
        // An undefined byte, a lead byte at the end of the input, or a pair that is not defined. A lead byte
        // whose trail byte is a terminator or a single-byte character takes only itself, so that the next
        // character survives.
        if (invalidStops) {
          return false;
        }
        u = kDefault932;
        const bool pairs = Is932Lead(b) && i + 1 < n && in[i + 1] >= 0x40 && in[i + 1] <= 0xFC && in[i + 1] != 0x7F;
        i += pairs ? 2 : 1;
      }
      sink.Put(&u, 1);
    }
  }
  return true;
}

// The bytes of one code point in a single- or double-byte page; 0 bytes when it has none.
std::size_t EncodeOne(UINT cp, char32_t u, BYTE out[2]) {
  if (u < 0x80) {
    out[0] = static_cast<BYTE>(u);
    return 1;
  }
  if (u > 0xFFFF) {
    return 0;
  }
  if (cp == kCp1252) {
    if (u >= 0xA0 && u <= 0xFF) {
      out[0] = static_cast<BYTE>(u);
      return 1;
    }
    for (int i = 0; i < 32; ++i) {
      if (k1252High[i] == u) {
        out[0] = static_cast<BYTE>(0x80 + i);
        return 1;
      }
    }
    return 0;
  }
  if (cp == kCp437) {
    const TablesSbcs& t = Get437();
    for (int b = 0x80; b < 256; ++b) {
      if (t.defined[b] && t.decode[b] == u) {
        out[0] = static_cast<BYTE>(b);
        return 1;
      }
    }
    return 0;
  }
  const std::uint16_t e = Get932().encode[u];
  if (e == 0) {
    return 0;
  }
  if (e < 0x100) {
    out[0] = static_cast<BYTE>(e);
    return 1;
  }
  out[0] = static_cast<BYTE>(e >> 8);
  out[1] = static_cast<BYTE>(e & 0xFF);
  return 2;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Converts UTF-16 into the sink. usedDefault reports a substitution; false when invalidStops and a lone
// surrogate is met (UTF-8 only).
bool EncodeUnits(UINT cp, const char16_t* in, std::size_t n, bool invalidStops, const BYTE* defaultBytes,
                 std::size_t defaultLength, ByteSink& sink, bool& usedDefault) {
  std::size_t i = 0;
  while (i < n && !sink.overflow) {
    char32_t u = in[i];
    std::size_t used = 1;
    bool valid = true;
    if (IsHighSurrogate(in[i]) && i + 1 < n && IsLowSurrogate(in[i + 1])) {
      u = 0x10000 + ((static_cast<char32_t>(in[i] - 0xD800) << 10) | (in[i + 1] - 0xDC00));
      used = 2;
    } else if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
      valid = false;
    }
    i += used;
    if (cp == CP_UTF8) {
      if (!valid) {
        if (invalidStops) {
          return false;
        }
        u = kReplacement;
      }
      BYTE bytes[4];
      std::size_t k;
      if (u < 0x80) {
        bytes[0] = static_cast<BYTE>(u);
        k = 1;
      } else if (u < 0x800) {
        bytes[0] = static_cast<BYTE>(0xC0 | (u >> 6));
        bytes[1] = static_cast<BYTE>(0x80 | (u & 0x3F));
        k = 2;
      } else if (u < 0x10000) {
        bytes[0] = static_cast<BYTE>(0xE0 | (u >> 12));
        bytes[1] = static_cast<BYTE>(0x80 | ((u >> 6) & 0x3F));
        bytes[2] = static_cast<BYTE>(0x80 | (u & 0x3F));
        k = 3;
      } else {
        bytes[0] = static_cast<BYTE>(0xF0 | (u >> 18));
        bytes[1] = static_cast<BYTE>(0x80 | ((u >> 12) & 0x3F));
        bytes[2] = static_cast<BYTE>(0x80 | ((u >> 6) & 0x3F));
        bytes[3] = static_cast<BYTE>(0x80 | (u & 0x3F));
        k = 4;
      }
      sink.Put(bytes, k);
      continue;
    }
    BYTE bytes[2];
    const std::size_t k = valid ? EncodeOne(cp, u, bytes) : 0;
    if (k == 0) {
      usedDefault = true;
      sink.Put(defaultBytes, defaultLength);
    } else {
      sink.Put(bytes, k);
    }
  }
  return true;
}

// The symbol code page maps a byte b >= 0x20 to U+F000 + b and the control bytes to themselves; it takes no
// flags, no default character, and a character outside those two ranges has no byte.
bool IsSymbolUnit(char16_t u) { return u < 0x20 || (u >= 0xF020 && u <= 0xF0FF); }

int SymbolToWide(DWORD flags, const BYTE* in, std::size_t n, WideSink& sink) {
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  for (std::size_t i = 0; i < n && !sink.overflow; ++i) {
    const char16_t u = in[i] < 0x20 ? in[i] : static_cast<char16_t>(0xF000 + in[i]);
    sink.Put(&u, 1);
  }
  if (sink.overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(sink.count);
}

int WideToSymbol(DWORD flags, const char16_t* in, std::size_t n, LPCSTR defaultChar, LPBOOL usedDefaultChar,
                 ByteSink& sink) {
  if (defaultChar != nullptr || usedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  for (std::size_t i = 0; i < n && !sink.overflow; ++i) {
    if (!IsSymbolUnit(in[i])) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    const BYTE b = static_cast<BYTE>(in[i] & 0xFF);
    sink.Put(&b, 1);
  }
  if (sink.overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(sink.count);
}

}  // namespace

WINBASEAPI UINT GetACP() { return g_acp.load(); }

WINBASEAPI UINT GetOEMCP() {
  const UINT acp = g_acp.load();
  return acp == kCp1252 ? kCp437 : acp;
}

WINBASEAPI BOOL plat_SetACP(UINT codePage) {
  const bool special = codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP;
  if (special || Resolve(codePage) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_acp.store(codePage);
  return TRUE;
}

WINBASEAPI BOOL IsValidCodePage(UINT codePage) {
  // The symbolic ids name no code page of their own.
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP) {
    return FALSE;
  }
  return Resolve(codePage) != 0 ? TRUE : FALSE;
}

WINBASEAPI BOOL GetCPInfo(UINT codePage, LPCPINFO info) {
  const UINT cp = Resolve(codePage);
  if (info == nullptr || cp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CPINFO result{};
  result.DefaultChar[0] = kDefaultByte;
  if (cp == CP_UTF8) {
    result.MaxCharSize = 4;
  } else if (cp == kCp932) {
    static constexpr BYTE kLeadRanges[] = {0x81, 0x9F, 0xE0, 0xFC};
    result.MaxCharSize = 2;
    std::memcpy(result.LeadByte, kLeadRanges, sizeof kLeadRanges);
  } else {
    result.MaxCharSize = 1;
  }
  std::memcpy(info, &result, sizeof result);
  return TRUE;
}

WINBASEAPI BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  const UINT cp = Resolve(codePage);
  if (cp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return cp == kCp932 && Is932Lead(testChar) ? TRUE : FALSE;
}

WINBASEAPI BOOL IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

WINBASEAPI int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                   int wideCapacity) {
  if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCapacity < 0 ||
      (wide == nullptr && wideCapacity > 0) ||
      (wideCapacity > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wide))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (codePage == CP_SYMBOL) {
    const std::size_t n = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
    WideSink sink{wide, static_cast<std::size_t>(wideCapacity)};
    return SymbolToWide(flags, reinterpret_cast<const BYTE*>(multiByte), n, sink);
  }
  const UINT cp = Resolve(codePage);
  if (cp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  constexpr DWORD kAllFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  const bool badFlags = cp == CP_UTF8 ? (flags & ~MB_ERR_INVALID_CHARS) != 0
                                      : (flags & ~kAllFlags) != 0 ||
                                            (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE);
  if (badFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t n = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
  WideSink sink{wide, static_cast<std::size_t>(wideCapacity)};
  if (!DecodeBytes(cp, reinterpret_cast<const BYTE*>(multiByte), n, (flags & MB_ERR_INVALID_CHARS) != 0, sink)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (sink.overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(sink.count);  // UTF-16 output never has more units than the input has bytes
}

WINBASEAPI int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                   int multiByteCapacity, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCapacity < 0 ||
      (multiByte == nullptr && multiByteCapacity > 0) ||
      (multiByteCapacity > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wide))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (codePage == CP_SYMBOL) {
    const std::size_t n = wideCount == -1 ? wcslen(wide) + 1 : static_cast<std::size_t>(wideCount);
    ByteSink sink{multiByte, static_cast<std::size_t>(multiByteCapacity)};
    return WideToSymbol(flags, wide, n, defaultChar, usedDefaultChar, sink);
  }
  const UINT cp = Resolve(codePage);
  if (cp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cp == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  constexpr DWORD kAnsiFlags = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
  const bool badFlags = cp == CP_UTF8 ? (flags & ~WC_ERR_INVALID_CHARS) != 0 : (flags & ~kAnsiFlags) != 0;
  if (badFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // The substitute is one character of the code page: a lead byte takes its trail byte with it.
  BYTE substitute[2] = {kDefaultByte, 0};
  std::size_t substituteLength = 1;
  if (defaultChar != nullptr) {
    substitute[0] = static_cast<BYTE>(defaultChar[0]);
    if (cp == kCp932 && Is932Lead(substitute[0]) && defaultChar[1] != 0) {
      substitute[1] = static_cast<BYTE>(defaultChar[1]);
      substituteLength = 2;
    }
  }
  const std::size_t n = wideCount == -1 ? wcslen(wide) + 1 : static_cast<std::size_t>(wideCount);
  ByteSink sink{multiByte, static_cast<std::size_t>(multiByteCapacity)};
  bool usedDefault = false;
  if (!EncodeUnits(cp, wide, n, (flags & WC_ERR_INVALID_CHARS) != 0, substitute, substituteLength, sink,
                   usedDefault)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (usedDefaultChar != nullptr) {
    *usedDefaultChar = usedDefault ? TRUE : FALSE;
  }
  if (sink.overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (sink.count > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  return static_cast<int>(sink.count);
}
