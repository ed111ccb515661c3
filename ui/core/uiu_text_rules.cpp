// Character classes, number rules, byte lengths and byte limits of typed texts.
#include "ui/core/uiu_text_rules.h"

#include <cstring>
#include <string>

#include "settings/process_services.h"
#include "ui/core/uiu_values.h"
#include "win/windows.h"

namespace {

constexpr int kIdTextChars = 256;     // one string of a byte list
constexpr int kJoinedChars = 263;     // the joined texts of a byte list
constexpr int kListEndBytes = 4;      // zero bytes after every byte list
constexpr int kSignChars = 8;


// Frees a global block when the scope ends.
template <typename T>
struct Block {
  T* p = nullptr;
  Block() = default;
  explicit Block(T* pointer) : p(pointer) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block()
  {
    if (p != nullptr) GlobalFree(p);
  }
};

bool IsHexDigit(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Expects a character that IsHexDigit accepts; anything else would fall through to the upper-case
// branch and give a meaningless number.
unsigned HexValue(WCHAR c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c - u'A' + 10;
}

// The first ANSI byte of a resource string; 0 when it is missing.
BYTE FirstAnsiByte(UINT id)
{
  char text[kSignChars] = {};
  const HMODULE module = sys_GetResourceModule();
  if (module == nullptr || LoadStringA(module, id, text, kSignChars) <= 0) return 0;
  return static_cast<BYTE>(text[0]);
}

bool IsBlankByte(BYTE b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool InSingleRanges(const BYTE* list, BYTE b)
{
  // A low bound of zero ends the list, so byte 0 can't start a range. With 30,39,0,0 the byte 35
  // lies between 30 and 39 and passes.
  for (const BYTE* pair = list; pair[0] != 0; pair += 2) {
    if (pair[0] <= b && b <= pair[1]) return true;
  }
  return false;
}

bool InDoubleRanges(const BYTE* list, WORD c)
{
  // Each group is two big-endian words, low and high bound. 81,40,81,7E covers 8140 to 817E. A
  // zero lead byte ends the list.
  for (const BYTE* group = list; group[0] != 0; group += 4) {
    const WORD low = static_cast<WORD>(group[0] << 8 | group[1]);
    const WORD high = static_cast<WORD>(group[2] << 8 | group[3]);
    if (low <= c && c <= high) return true;
  }
  return false;
}

bool InSingleList(const BYTE* list, BYTE b)
{
  for (const BYTE* p = list; *p != 0; ++p) {
    if (*p == b) return true;
  }
  return false;
}

bool InDoubleList(const BYTE* list, BYTE lead, BYTE trail)
{
  for (const BYTE* pair = list; pair[0] != 0; pair += 2) {
    if (pair[0] == lead && pair[1] == trail) return true;
  }
  return false;
}

// ANSI bytes of one character (a surrogate pair counts as one); -1 when it has no exact form.
int CharBytes(LPCWSTR at, int units)
{
  // WC_NO_BEST_FIT_CHARS keeps Windows from swapping in a look-alike letter, which would otherwise
  // count as an exact form. The null output buffer makes the call only measure.
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, at, units, nullptr, 0, nullptr, &usedDefault);
  return bytes <= 0 || usedDefault ? -1 : bytes;
}

int CharUnits(LPCWSTR at)
{
  // Reading at[1] needs at[0] to be non-zero, which the callers' loops check; at[1] is then at
  // worst the terminator. A surrogate without its partner counts as one unit.
  return at[0] >= 0xD800 && at[0] <= 0xDBFF && at[1] >= 0xDC00 && at[1] <= 0xDFFF ? 2 : 1;
}

// Removes, in place, every character without an exact ANSI form; answers the characters left.
int DropCharsWithoutAnsiForm(WCHAR* text)
{
  WCHAR* kept = text;
  for (WCHAR* p = text; *p != 0;) {
    const int units = CharUnits(p);
    if (CharBytes(p, units) > 0) {
      // Source and target can overlap, hence memmove. The write position never passes the read
      // position, so unread text stays intact.
      std::memmove(kept, p, static_cast<size_t>(units) * sizeof(WCHAR));
      kept += units;
    }
    p += units;
  }
  *kept = 0;
  return static_cast<int>(kept - text);
}

}  // namespace

int uiu_ParseHexByteList(LPCWSTR text, BYTE* out, int capacity)
{
  if (text == nullptr || *text == 0) return 0;
  int count = 0;
  LPCWSTR p = text;
  for (;;) {
    // A field without digits counts as the value 0, so "41,,42" gives 41, 0, 42. Longer numbers
    // keep 16 bits here and only the low byte is stored: "1FF" becomes FF.
    unsigned value = 0;
    while (IsHexDigit(*p)) value = (value << 4 | HexValue(*p++)) & 0xFFFFu;
    // Counting goes on past the capacity, so a call with a null buffer measures the list before it
    // is allocated.
    if (out != nullptr && count < capacity) out[count] = static_cast<BYTE>(value);
    ++count;
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p == 0) break;
    ++p;  // the separator
    // A separator at the very end adds no further value.
    if (*p == 0) break;
  }
  return count;
}

BYTE* uiu_LoadByteList(const LONG* stringIds)
{
  if (stringIds == nullptr) return nullptr;
  WCHAR joined[kJoinedChars + 1] = {};
  WCHAR text[kIdTextChars] = {};
  // The comma added after each string keeps its last value apart from the next string's first one.
  // A text "30,39" becomes "30,39,0,0,0,0", six values, and the block gets 10 bytes. Strings that
  // fail to load are skipped, so the result can be a list of zeros only, which is not the same as
  // null.
  for (const LONG* id = stringIds; *id != 0; ++id) {
    if (uiu_LoadString(static_cast<UINT>(*id), text, kIdTextChars) <= 0) continue;
    (void)uiu_AppendTextLimited(joined, text, kJoinedChars + 1);
    (void)uiu_AppendTextLimited(joined, u",", kJoinedChars + 1);
  }
  (void)uiu_AppendTextLimited(joined, u"0,0,0,0", kJoinedChars + 1);
  const int count = uiu_ParseHexByteList(joined, nullptr, 0);
  // Four zero bytes beyond what the text gives, even when the joined text was cut before its own zeros.
  auto* bytes = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) + kListEndBytes));
  if (bytes != nullptr) (void)uiu_ParseHexByteList(joined, bytes, count);
  return bytes;
}

int uiu_PrepareNumberText(WORD flags, WORD maxFraction, const char* text, int* length, char* out, int capacity)
{
  // The capacity must exceed the length because a terminator is written behind the copied bytes.
  // On failure *length keeps its old value.
  if (text == nullptr || length == nullptr || out == nullptr || *length < 0 || capacity <= *length) return 0;
  int n = *length;
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
  if ((flags & UIU_TEXT_NUMBER) != 0 && n > 0) {
    const BYTE first = static_cast<BYTE>(out[0]);
    const BYTE plus = FirstAnsiByte(UIU_STRING_PLUS);
    const BYTE minus = FirstAnsiByte(UIU_STRING_MINUS);
    // A missing sign string yields 0 and must not take part in the comparison. With neither sign
    // flag set, the sign stays in the text and has to pass the character checks.
    if ((plus != 0 && first == plus) || (minus != 0 && first == minus)) {
      if ((flags & UIU_TEXT_DROP_SIGN) != 0) {
        // Moving n bytes from the second one takes the terminator along: "+12" moves three bytes
        // and leaves "12".
        std::memmove(out, out + 1, static_cast<size_t>(n));
        --n;
      } else if ((flags & UIU_TEXT_REFUSE_SIGN) != 0) {
        return 0;
      }
    }
  }
  if ((flags & UIU_TEXT_DECIMAL) != 0) {
    const char separator = static_cast<char>(FirstAnsiByte(UIU_STRING_DECIMAL));
    char* at = separator != 0 ? static_cast<char*>(std::memchr(out, separator, static_cast<size_t>(n))) : nullptr;
    if (at != nullptr) {
      const int position = static_cast<int>(at - out);
      if (std::memchr(at + 1, separator, static_cast<size_t>(n - position - 1)) != nullptr) return 0;
      // "1.25" has its separator at position 1, so 4 - 1 - 1 = 2 fraction digits, which fails for
      // a maxFraction of 1.
      if ((flags & UIU_TEXT_ALLOW_EMPTY) == 0 && n - position - 1 > maxFraction) return 0;
      // The separator is taken out after its checks, so "1.25" goes on as "125" and the allowed
      // ranges need not contain the separator.
      std::memmove(at, at + 1, static_cast<size_t>(n - position));
      --n;
    }
  }
  *length = n;
  // A text that was only a sign or a separator ends up empty and fails here, even with
  // UIU_TEXT_ALLOW_EMPTY.
  return n > 0 ? 1 : 0;
}

int uiu_ValidateTextChars(LPCWSTR text, const LONG* singleRanges, const LONG* doubleRanges,
                          const LONG* singleForbidden, const LONG* doubleForbidden, WORD flags, WORD maxFraction)
{
  if (text == nullptr) return 0;
  Block<char> ansi;
  int length = 0;
  if (!uiu_WideToAnsiExact(text, &ansi.p, &length)) return 0;
  if (length == 0) return (flags & UIU_TEXT_ALLOW_EMPTY) != 0 ? 1 : 0;

  Block<char> copy(static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length) + 1)));
  if (copy.p == nullptr) return 0;
  if ((flags & (UIU_TEXT_NUMBER | UIU_TEXT_DECIMAL)) != 0) {
    // Lowers length to what is left, so the character loop and the blank test below work on the
    // reduced text.
    if (!uiu_PrepareNumberText(flags, maxFraction, ansi.p, &length, copy.p, length + 1)) return 0;
  } else {
    std::memcpy(copy.p, ansi.p, static_cast<size_t>(length));
  }

  // A null id list gives a null byte list, and that check is skipped. An allowed list holding only
  // zeros contains no range and refuses every character of its width.
  const Block<BYTE> singles(uiu_LoadByteList(singleRanges));
  const Block<BYTE> doubles(uiu_LoadByteList(doubleRanges));
  const Block<BYTE> noSingles(uiu_LoadByteList(singleForbidden));
  const Block<BYTE> noDoubles(uiu_LoadByteList(doubleForbidden));
  const LONG blankIds[] = {static_cast<LONG>(UIU_STRING_DOUBLE_BLANK), 0};
  const Block<BYTE> blank(uiu_LoadByteList(blankIds));
  // The first two bytes form the double-byte blank. They are readable even when the string is
  // missing, since each list has at least four zero bytes; the value is then 0 and the comparison
  // below is off.
  const WORD doubleBlank = blank.p != nullptr ? static_cast<WORD>(blank.p[0] << 8 | blank.p[1]) : 0;

  const auto* bytes = reinterpret_cast<const BYTE*>(copy.p);
  int blanks = 0;
  for (int i = 0; i < length;) {
    const BYTE b = bytes[i];
    // A lead byte at the very end has no trail byte and is checked as a single byte.
    if (IsDBCSLeadByte(b) && i + 1 < length) {
      const BYTE trail = bytes[i + 1];
      const WORD c = static_cast<WORD>(b << 8 | trail);
      if (doubles.p != nullptr && !InDoubleRanges(doubles.p, c)) return 0;
      if (noDoubles.p != nullptr && InDoubleList(noDoubles.p, b, trail)) return 0;
      // Blanks are counted in bytes, two for this one, because the total is compared with the byte
      // length at the end.
      if (doubleBlank != 0 && c == doubleBlank) blanks += 2;
      i += 2;
      continue;
    }
    if (singles.p != nullptr && !InSingleRanges(singles.p, b)) return 0;
    if (noSingles.p != nullptr && InSingleList(noSingles.p, b)) return 0;
    if (IsBlankByte(b)) ++blanks;
    ++i;
  }
  if ((flags & UIU_TEXT_NO_BLANK) != 0 && blanks == length) return 0;
  return 1;
}

WORD uiu_GetAnsiByteLength(LPCWSTR text)
{
  Block<char> ansi;
  int length = 0;
  if (!uiu_WideToAnsiExact(text, &ansi.p, &length)) return 0;
  // Clamped, since a plain cast would wrap: 65537 bytes would come out as 1. An answer of 0 also
  // stands for an empty text.
  return length > 0xFFFF ? 0xFFFF : static_cast<WORD>(length);
}

int uiu_TruncateToBytes(WORD limit, WCHAR* text, int* cut)
{
  if (text == nullptr) return 0;
  int total = 0;
  WCHAR* cutAt = nullptr;
  for (WCHAR* p = text; *p != 0;) {
    const int units = CharUnits(p);
    const int bytes = CharBytes(p, units);
    // The loop runs on past the cut point so that an unconvertible character anywhere is found
    // before anything is written. On 0 the text and *cut are unchanged, and uiu_LimitTextBytes
    // relies on this to repair the full text.
    if (bytes < 0) return 0;
    total += bytes;
    // The cut lies before the character that crosses the limit. With limit 3 and two-byte
    // characters the totals run 2, 4, so the second one goes and 2 bytes remain.
    if (cutAt == nullptr && total > limit) cutAt = p;
    p += units;
  }
  if (cutAt != nullptr) *cutAt = 0;
  if (cut != nullptr) *cut = cutAt != nullptr ? 1 : 0;
  return 1;
}

int uiu_LimitTextBytes(HWND dialog, int controlId, WORD limit, LPCWSTR fallback, WCHAR** out, int kind)
{
  if (out != nullptr) *out = nullptr;
  if (kind != UIU_CONTROL_EDIT && kind != UIU_CONTROL_COMBO) return -1;
  const bool edit = kind == UIU_CONTROL_EDIT;
  const HWND control = GetDlgItem(dialog, controlId);
  const auto caretToEnd = [&] {
    if (edit) {
      SendMessageW(control, EM_SETSEL, limit, limit);
    } else {
      SendMessageW(control, CB_SETEDITSEL, 0, MAKELPARAM(limit, limit));
    }
  };
  // One character more than the limit is read, so that a text the control holds beyond it is cut too.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(limit) + 2) * sizeof(WCHAR)));
  if (text == nullptr) return -1;
  GetDlgItemTextW(dialog, controlId, text, limit + 2);

  int cut = 0;
  if (uiu_TruncateToBytes(limit, text, &cut)) {
    if (cut) {
      SetDlgItemTextW(dialog, controlId, text);
      // Setting the text moves the caret to the start, which would disturb someone still typing.
      // On this path *out stays null.
      caretToEnd();
      GlobalFree(text);
      return UIU_LIMIT_CUT;
    }
    // The accepted text becomes the new base for undo: a later EM_UNDO can't go back beyond it.
    if (edit) SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
    if (out != nullptr) {
      *out = text;
    } else {
      GlobalFree(text);
    }
    return UIU_LIMIT_VALID;
  }
  // The characters the code page lacks leave the text alone: what else was typed since the last commit stays.
  // Only a text made of nothing else goes back to the fallback.
  if (fallback != nullptr && DropCharsWithoutAnsiForm(text) > 0) {
    (void)uiu_TruncateToBytes(limit, text, nullptr);
    // The fallback's own text isn't used here; its presence only permits this repair.
    SetDlgItemTextW(dialog, controlId, text);
    caretToEnd();
    if (edit) SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
    GlobalFree(text);
    return UIU_LIMIT_RESTORED;
  }
  GlobalFree(text);
  if (fallback != nullptr) {
    const size_t chars = std::char_traits<char16_t>::length(fallback);
    // The fallback is const and the truncation works in place, so it needs a copy. The zero-filled
    // extra character is the terminator.
    Block<WCHAR> copy(static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR))));
    if (copy.p == nullptr) return -1;
    std::memcpy(copy.p, fallback, chars * sizeof(WCHAR));
    // A fallback without an exact form of its own is not written back.
    if (!uiu_TruncateToBytes(limit, copy.p, nullptr)) copy.p[0] = 0;
    SetDlgItemTextW(dialog, controlId, copy.p);
    caretToEnd();
  } else if (edit && SendMessageW(control, EM_CANUNDO, 0, 0) != 0) {
    SendMessageW(control, EM_UNDO, 0, 0);
    // A second EM_UNDO would bring the refused text back, so the buffer is emptied after the
    // first.
    SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
    caretToEnd();
  }
  return UIU_LIMIT_RESTORED;
}
