// Windows string functions on UTF-16 and ANSI text: lengths, copies, comparison, case and character stepping.
#include <cstring>
#include <vector>

#include "win/error.h"
#include "win/text.h"

namespace {

// Case pairs as runs of lower-case letters: in a plain run every letter maps by delta; in an alternating run
// lower and upper case take turns (upper, lower, upper, ...), so only every second letter is lower case.
struct CaseRun {
  // Both bounds are inclusive. The upper-case bounds are not stored; ToLower derives them by
  // adding delta.
  char16_t lowFirst;
  char16_t lowLast;
  // Signed, because the upper-case letter may lie on either side: -32 for a, +121 for U+00FF.
  int delta;  // upper = lower + delta
  bool alternating;
};

// ToUpper and ToLower both scan this table and take the first match, so runs must not overlap on
// either side. An alternating run has to begin and end on a lower-case letter, since parity is
// counted from its start. Gaps are deliberate boundaries of the mapping: U+00F7, the division
// sign, lies between two runs and is returned unchanged.
static constexpr CaseRun kCaseRuns[] = {
    {0x0061, 0x007A, -32, false},  // Latin a-z
    {0x00E0, 0x00F6, -32, false},  // Latin-1 letters
    {0x00F8, 0x00FE, -32, false},
    {0x00FF, 0x00FF, 0x0178 - 0x00FF, false},
    {0x0101, 0x012F, -1, true},  // Latin Extended-A
    {0x0133, 0x0137, -1, true},
    {0x013A, 0x0148, -1, true},
    {0x014B, 0x0177, -1, true},
    {0x017A, 0x017E, -1, true},
    {0x03AC, 0x03AC, 0x0386 - 0x03AC, false},  // Greek with tonos
    {0x03AD, 0x03AF, 0x0388 - 0x03AD, false},
    {0x03B1, 0x03C1, -32, false},  // Greek
    {0x03C3, 0x03CB, -32, false},
    {0x03CC, 0x03CC, 0x038C - 0x03CC, false},
    {0x03CD, 0x03CE, 0x038E - 0x03CD, false},
    {0x0430, 0x044F, -32, false},  // Cyrillic
    {0x0450, 0x045F, -80, false},
    {0x0461, 0x0481, -1, true},
    {0x0491, 0x04BF, -1, true},
    {0xFF41, 0xFF5A, -32, false},  // full-width Latin
};

// Handled outside the table because two lower-case sigmas share one capital. The mapping does not
// round-trip: U+03C2 goes up to U+03A3, which comes down as U+03C3.
constexpr char16_t kFinalSigma = 0x03C2;
constexpr char16_t kCapitalSigma = 0x03A3;
constexpr char16_t kFullWidthFirst = 0xFF01;  // U+FF01-U+FF5E are full-width forms of U+0021-U+007E
constexpr char16_t kFullWidthLast = 0xFF5E;
// Subtracting this turns a full-width form into its ASCII one: U+FF21 - 0xFEE0 = U+0041, the
// letter A.
constexpr char16_t kFullWidthOffset = 0xFF01 - 0x0021;

// The flags CompareStringW accepts; a bit outside this mask makes it fail with
// ERROR_INVALID_FLAGS.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | SORT_STRINGSORT | 0x00000010 /* LINGUISTIC_IGNORECASE */ |
                                0x08000000 /* NORM_LINGUISTIC_CASING */;

char16_t ToUpper(char16_t c) {
  if (c == kFinalSigma) {
    return kCapitalSigma;
  }
  for (const CaseRun& r : kCaseRuns) {
    // In the run from U+0101, U+0103 is at offset 2 and maps to U+0102, while U+0102 is at offset
    // 1, already upper case, and is passed over.
    if (c >= r.lowFirst && c <= r.lowLast && (!r.alternating || (c - r.lowFirst) % 2 == 0)) {
      return static_cast<char16_t>(c + r.delta);
    }
  }
  return c;
}

char16_t ToLower(char16_t c) {
  for (const CaseRun& r : kCaseRuns) {
    // The run shifted to its upper-case side: U+0101 to U+012F becomes U+0100 to U+012E. Parity is
    // counted from the shifted start, so here the even offsets are the capitals.
    const int first = r.lowFirst + r.delta;
    const int last = r.lowLast + r.delta;
    if (c >= first && c <= last && (!r.alternating || (c - first) % 2 == 0)) {
      return static_cast<char16_t>(c - r.delta);
    }
  }
  return c;
}

// Ordering of two strings: letters compare without case first (a < B), symbols before letters; when the texts
// are equal but for case, the first difference decides with lower case first (a < A), unless case is ignored.
int CompareUnits(const char16_t* a, std::size_t an, const char16_t* b, std::size_t bn, DWORD flags) {
  const bool ignoreWidth = (flags & NORM_IGNOREWIDTH) != 0;
  // Width is folded before case, so with NORM_IGNOREWIDTH a full-width A goes from U+FF21 to
  // U+0041 and then to U+0061, the same key as a plain a.
  auto key = [ignoreWidth](char16_t c) {
    if (ignoreWidth && c >= kFullWidthFirst && c <= kFullWidthLast) {
      c = static_cast<char16_t>(c - kFullWidthOffset);
    }
    return ToLower(c);
  };
  const std::size_t n = an < bn ? an : bn;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ka = key(a[i]);
    const char16_t kb = key(b[i]);
    if (ka != kb) {
      return ka < kb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
  }
  // Length decides before case does: when one text is a prefix of the other under the keys, the
  // shorter sorts first.
  if (an != bn) {
    return an < bn ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  // The keys are equal throughout at this point. For "ab" and "aB" the first differing unit is at
  // index 1, where a holds the lower-case letter, so the answer is CSTR_LESS_THAN.
  if ((flags & NORM_IGNORECASE) == 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) {
        const bool aLower = ToUpper(a[i]) != a[i];
        return aLower ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
      }
    }
  }
  return CSTR_EQUAL;
}

std::size_t Length(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) {
    ++n;
  }
  return n;
}

// ANSI text in the ANSI code page as UTF-16; length -1 means up to the terminator (which is not included).
std::vector<char16_t> Widen(LPCSTR s, int length) {
  std::vector<char16_t> wide;
  const int n = length < 0 ? static_cast<int>(std::strlen(s)) : length;
  // MultiByteToWideChar treats a length of 0 as an error, so empty text returns before the call.
  if (n == 0) {
    return wide;
  }
  // The first call measures and the second converts. If either fails the result is empty, which a
  // caller cannot tell from empty input.
  const int count = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
  if (count > 0) {
    wide.resize(static_cast<std::size_t>(count));
    if (MultiByteToWideChar(CP_ACP, 0, s, n, wide.data(), count) != count) {
      wide.clear();
    }
  }
  return wide;
}

// CharUpper and CharLower accept a character in place of a pointer, recognised by zero bits above
// the low 16. Null also matches; it is mapped as character 0 and comes back as null.
bool IsOneCharacter(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

// Converts one ANSI byte of a single-byte character through UTF-16 and back; the byte stays when the other
// case has no single byte of its own.
char MapAnsiByte(char c, char16_t (*map)(char16_t)) {
  WCHAR w;
  if (MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1) != 1) {
    return c;
  }
  const WCHAR mapped = map(w);
  if (mapped == w) {
    return c;
  }
  char out[2];
  BOOL usedDefault = FALSE;
  const UINT acp = GetACP();
  // WideCharToMultiByte rejects a used-default pointer for UTF-8, so it is passed for other code
  // pages only.
  BOOL* used = acp == CP_UTF8 ? nullptr : &usedDefault;
  // The mapped letter must take exactly one byte and exist in the code page. A two-byte result or
  // a substituted default character would not fit the place of c, so c is kept.
  if (WideCharToMultiByte(CP_ACP, 0, &mapped, 1, out, sizeof out, nullptr, used) != 1 || usedDefault) {
    return c;
  }
  return out[0];
}

LPSTR MapAnsi(LPSTR s, char16_t (*map)(char16_t)) {
  if (IsOneCharacter(s)) {
    const char c = static_cast<char>(reinterpret_cast<ULONG_PTR>(s) & 0xFF);
    // Going through BYTE prevents sign extension: 0xE0 in a signed char would otherwise fill the
    // upper bits of the returned value.
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<BYTE>(MapAnsiByte(c, map))));
  }
  for (char* p = s; *p != 0;) {
    // The step is found before the byte is rewritten, because it depends on that byte. A
    // double-byte character gives p + 2 and is left as it is.
    char* next = CharNextA(p);
    // A byte of a UTF-8 sequence is not a character of its own.
    if (next == p + 1 && (static_cast<BYTE>(*p) < 0x80 || GetACP() != CP_UTF8)) {
      *p = MapAnsiByte(*p, map);
    }
    p = next;
  }
  return s;
}

LPWSTR MapWide(LPWSTR s, char16_t (*map)(char16_t)) {
  if (IsOneCharacter(s)) {
    const char16_t c = static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(s) & 0xFFFF);
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(map(c)));
  }
  // Works unit by unit in place. Surrogates match no case run, so characters beyond U+FFFF stay
  // unchanged.
  for (WCHAR* p = s; *p != 0; ++p) {
    *p = map(*p);
  }
  return s;
}

}  // namespace

WINBASEAPI int lstrlenW(LPCWSTR s) { return s == nullptr ? 0 : static_cast<int>(Length(s)); }

WINBASEAPI int lstrlenA(LPCSTR s) { return s == nullptr ? 0 : static_cast<int>(std::strlen(s)); }

WINBASEAPI LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src) {
  if (dest == nullptr || src == nullptr) {
    return nullptr;
  }
  // The + 1 carries the terminator along. memmove allows the two ranges to overlap; dest must have
  // room for the whole string, since no size is passed.
  std::memmove(dest, src, (Length(src) + 1) * sizeof(WCHAR));
  return dest;
}

WINBASEAPI LPSTR lstrcpyA(LPSTR dest, LPCSTR src) {
  if (dest == nullptr || src == nullptr) {
    return nullptr;
  }
  std::memmove(dest, src, std::strlen(src) + 1);
  return dest;
}

// maxLength includes the terminator: 4 with "abcdef" stores "abc". At 0 or below nothing is
// written, not even a terminator, and src may be null.
WINBASEAPI LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength) {
  if (dest == nullptr || (src == nullptr && maxLength > 0)) {
    return nullptr;
  }
  if (maxLength <= 0) {
    return dest;
  }
  int i = 0;
  for (; i + 1 < maxLength && src[i] != 0; ++i) {
    dest[i] = src[i];
  }
  dest[i] = 0;
  return dest;
}

WINBASEAPI LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int maxLength) {
  if (dest == nullptr || (src == nullptr && maxLength > 0)) {
    return nullptr;
  }
  if (maxLength <= 0) {
    return dest;
  }
  int i = 0;
  for (; i + 1 < maxLength && src[i] != 0; ++i) {
    dest[i] = src[i];
  }
  dest[i] = 0;
  return dest;
}

WINBASEAPI LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src) {
  if (dest == nullptr || src == nullptr) {
    return nullptr;
  }
  // Copying starts on the old terminator of dest, and both lengths are taken before any unit
  // moves.
  std::memmove(dest + Length(dest), src, (Length(src) + 1) * sizeof(WCHAR));
  return dest;
}

WINBASEAPI LPSTR lstrcatA(LPSTR dest, LPCSTR src) {
  if (dest == nullptr || src == nullptr) {
    return nullptr;
  }
  std::memmove(dest + std::strlen(dest), src, std::strlen(src) + 1);
  return dest;
}

WINBASEAPI int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLength, LPCWSTR b, int bLength) {
  (void)locale;  // one collation for every locale
  // 0 reports failure and is distinct from the three CSTR_ results. Of the negative lengths only
  // -1 is accepted, meaning up to the terminator.
  if (a == nullptr || b == nullptr || aLength < -1 || bLength < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~kCompareFlags) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // An explicit length is used as given, so null units inside it take part in the comparison.
  const std::size_t an = aLength < 0 ? Length(a) : static_cast<std::size_t>(aLength);
  const std::size_t bn = bLength < 0 ? Length(b) : static_cast<std::size_t>(bLength);
  return CompareUnits(a, an, b, bn, flags);
}

WINBASEAPI int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int aLength, LPCSTR b, int bLength) {
  if (a == nullptr || b == nullptr || aLength < -1 || bLength < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::vector<char16_t> wa = Widen(a, aLength);
  const std::vector<char16_t> wb = Widen(b, bLength);
  static constexpr char16_t kEmpty[1] = {0};
  // An empty vector may return a null data pointer, which CompareStringW would refuse; kEmpty lets
  // an empty string compare normally with length 0.
  return CompareStringW(locale, flags, wa.empty() ? kEmpty : wa.data(), static_cast<int>(wa.size()),
                        wb.empty() ? kEmpty : wb.data(), static_cast<int>(wb.size()));
}

// A null string sorts before every other string, as the system's versions answer.
WINBASEAPI int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr) {
    return (a != nullptr) - (b != nullptr);
  }
  // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3, so the subtraction gives -1,
  // 0 or 1.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, a, -1, b, -1) - CSTR_EQUAL;
}

WINBASEAPI int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr) {
    return (a != nullptr) - (b != nullptr);
  }
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) - CSTR_EQUAL;
}

WINBASEAPI int lstrcmpA(LPCSTR a, LPCSTR b) {
  if (a == nullptr || b == nullptr) {
    return (a != nullptr) - (b != nullptr);
  }
  return CompareStringA(LOCALE_USER_DEFAULT, 0, a, -1, b, -1) - CSTR_EQUAL;
}

WINBASEAPI int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (a == nullptr || b == nullptr) {
    return (a != nullptr) - (b != nullptr);
  }
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) - CSTR_EQUAL;
}

WINBASEAPI LPWSTR CharUpperW(LPWSTR s) { return MapWide(s, ToUpper); }
WINBASEAPI LPWSTR CharLowerW(LPWSTR s) { return MapWide(s, ToLower); }
WINBASEAPI LPSTR CharUpperA(LPSTR s) { return MapAnsi(s, ToUpper); }
WINBASEAPI LPSTR CharLowerA(LPSTR s) { return MapAnsi(s, ToLower); }

WINBASEAPI DWORD CharUpperBuffW(LPWSTR s, DWORD length) {
  if (s == nullptr) {
    return 0;
  }
  // The length alone ends the loop; null units are passed over and the text after them is
  // converted too.
  for (DWORD i = 0; i < length; ++i) {
    s[i] = ToUpper(s[i]);
  }
  return length;
}

WINBASEAPI DWORD CharLowerBuffW(LPWSTR s, DWORD length) {
  if (s == nullptr) {
    return 0;
  }
  for (DWORD i = 0; i < length; ++i) {
    s[i] = ToLower(s[i]);
  }
  return length;
}

// A letter is upper case when lowering changes it, so digits and letters without case answer FALSE
// here and in IsCharLowerW.
WINBASEAPI BOOL IsCharUpperW(WCHAR c) { return ToLower(c) != c ? TRUE : FALSE; }
WINBASEAPI BOOL IsCharLowerW(WCHAR c) { return ToUpper(c) != c ? TRUE : FALSE; }

WINBASEAPI BOOL IsCharAlphaW(WCHAR c) {
  // Letters without case: ordinal indicators, sharp s, kana, CJK ideographs and Hangul syllables.
  static constexpr char16_t kUncased[][2] = {
      {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x00DF, 0x00DF}, {0x3041, 0x3096}, {0x30A1, 0x30FA},
      {0x30FC, 0x30FE}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xFF66, 0xFF9D},
  };
  if (ToUpper(c) != c || ToLower(c) != c) {
    return TRUE;
  }
  for (const auto& r : kUncased) {
    if (c >= r[0] && c <= r[1]) {
      return TRUE;
    }
  }
  return FALSE;
}

WINBASEAPI BOOL IsCharAlphaNumericW(WCHAR c) {
  // Accepts the ASCII digits and their full-width forms, U+FF10 to U+FF19.
  const bool digit = (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19);
  return digit || IsCharAlphaW(c) ? TRUE : FALSE;
}

WINBASEAPI LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD flags) {
  (void)flags;
  if (current == nullptr || *current == 0) {
    return const_cast<LPSTR>(current);
  }
  // A lead byte directly before the terminator counts as one byte; stepping by two would jump over
  // the end of the string.
  if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*current)) && current[1] != 0) {
    return const_cast<LPSTR>(current + 2);
  }
  return const_cast<LPSTR>(current + 1);
}

// Walks forward from start, since a trail byte cannot be told from a lead byte when looking backwards.
WINBASEAPI LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR current, DWORD flags) {
  if (start == nullptr || current == nullptr || current <= start) {
    return const_cast<LPSTR>(start);
  }
  LPCSTR p = start;
  for (;;) {
    LPCSTR next = CharNextExA(codePage, p, flags);
    // Stops at the character that reaches or spans current. For a single byte, then a double-byte
    // character, with current at offset 3, the steps are 0, 1, 3 and the answer is offset 1. The
    // next == p test ends the walk at a terminator before current, where CharNextExA no longer
    // advances.
    if (next >= current || next == p) {
      return const_cast<LPSTR>(p);
    }
    p = next;
  }
}

WINBASEAPI LPSTR CharNextA(LPCSTR current) { return CharNextExA(CP_ACP, current, 0); }
WINBASEAPI LPSTR CharPrevA(LPCSTR start, LPCSTR current) { return CharPrevExA(CP_ACP, start, current, 0); }

WINBASEAPI LPWSTR CharNextW(LPCWSTR current) {
  if (current == nullptr || *current == 0) {
    return const_cast<LPWSTR>(current);
  }
  // Moves by one UTF-16 unit, so a surrogate pair takes two steps; CharPrevW moves back the same
  // way.
  return const_cast<LPWSTR>(current + 1);
}

WINBASEAPI LPWSTR CharPrevW(LPCWSTR start, LPCWSTR current) {
  if (start == nullptr || current == nullptr || current <= start) {
    return const_cast<LPWSTR>(start);
  }
  return const_cast<LPWSTR>(current - 1);
}
