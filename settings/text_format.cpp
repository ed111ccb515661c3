// Code-page conversion, the positional message formatter and the protected text form.
#include "settings/text_format.h"

#include <cstdint>
#include <cstring>

#include "settings/scramble_codec.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

constexpr int kIntegerChars = 12;  // "-2147483648" and a terminator

// Needs a non-null, terminated text, so callers test for null first.
int WideLength(LPCWSTR text)
{
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool IsReferenceLetter(WCHAR c) { return c == u's' || c == u'S' || c == u'd' || c == u'D'; }

// A capital letter marks the reference as hidden: it still uses up an argument but prints nothing.
// start and length keep the reference's own place in the format, so the formatter can print it as
// plain text when its number is out of range.
FormatPiece Reference(WCHAR letter, int argument, DWORD start, DWORD length)
{
  FormatPiece p{};
  p.kind = (letter == u's' || letter == u'S') ? FMT_PIECE_STRING : FMT_PIECE_INTEGER;
  p.hidden = (letter == u'S' || letter == u'D') ? 1 : 0;
  p.argument = static_cast<BYTE>(argument);
  p.start = start;
  p.length = length;
  return p;
}

// Appends a piece whole when it fits below the capacity (0 = no limit); out null only measures.
void AppendPiece(WCHAR* out, int capacity, int* length, const WCHAR* text, int count)
{
  // One place is kept for the terminator: with capacity 10 and 6 characters present, 3 more fit
  // and 4 are dropped. A dropped piece does not advance *length, so a shorter piece after it may
  // still be added.
  if (capacity > 0 && static_cast<std::int64_t>(*length) + count >= capacity) return;
  if (out != nullptr) {
    std::memcpy(out + *length, text, static_cast<size_t>(count) * sizeof(WCHAR));
    out[*length + count] = 0;
  }
  *length += count;
}

}  // namespace

void util_FreeBuffer(void* buffer)
{
  if (buffer != nullptr) GlobalFree(buffer);
}

// ---- Code pages --------------------------------------------------------------------------------------------

UINT util_ResolveCodePage(UINT codePage)
{
  CPINFO info{};
  // 0 and code pages the system does not know both end up as the ANSI code page. The converters
  // below resolve first, so measuring and converting use the same one.
  if (codePage != 0 && GetCPInfo(codePage, &info)) return codePage;
  return GetACP();
}

int util_WideToCodePage(UINT codePage, LPCWSTR text, char* buffer, int size)
{
  // A null buffer is accepted with size 0 alone, which is the measuring call.
  if (text == nullptr || size < 0 || (size > 0 && buffer == nullptr)) return 0;
  const UINT cp = util_ResolveCodePage(codePage);
  const int chars = WideLength(text);
  // Measure the whole text in one call, so a double-byte character counts two bytes and a pair of surrogates
  // is measured as the one character it is.
  const int bytes = chars == 0 ? 0 : WideCharToMultiByte(cp, 0, text, chars, nullptr, 0, nullptr, nullptr);
  if (chars > 0 && bytes <= 0) return 0;
  // Measuring counts the terminator, while a real conversion returns the bytes without it. Empty
  // text therefore measures as 1 but converts to 0, the same value as a failure.
  if (size == 0) return bytes + 1;
  if (size < bytes + 1) return 0;
  const int written = chars == 0 ? 0 : WideCharToMultiByte(cp, 0, text, chars, buffer, bytes, nullptr, nullptr);
  // A count that differs from the measured one is treated as a failure, and the buffer is left as
  // an empty string instead of a partial text.
  if (written != bytes) {
    buffer[0] = 0;
    return 0;
  }
  buffer[written] = 0;
  return written;
}

char* util_WideToCodePageAlloc(UINT codePage, LPCWSTR text)
{
  const int needed = util_WideToCodePage(codePage, text, nullptr, 0);
  if (needed <= 0) return nullptr;
  auto* buffer = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(needed) + 1));
  if (buffer == nullptr) return nullptr;
  // For empty text needed is 1, and the conversion is skipped because its 0 would look like a
  // failure. The zero-filled block already is the empty string.
  if (needed > 1 && util_WideToCodePage(codePage, text, buffer, needed + 1) == 0) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}

int util_CodePageToWide(UINT codePage, WCHAR* out, const char* text, int capacity)
{
  if (text == nullptr) return 0;
  const UINT cp = util_ResolveCodePage(codePage);
  // Walk the bytes: a lead byte takes its trail byte with it, except a lead byte right before the end, which
  // is a character of its own and ends the text.
  int bytes = 0;
  for (;;) {
    const auto b = static_cast<BYTE>(text[bytes]);
    if (b == 0) break;
    if (IsDBCSLeadByteEx(cp, b)) {
      // Stepping two bytes here would jump over the terminator and read on past the end of the
      // text.
      if (text[bytes + 1] == 0) {
        ++bytes;
        break;
      }
      bytes += 2;
    } else {
      ++bytes;
    }
  }
  // The system call fails for a length of 0, so empty text is answered without it.
  const int count = bytes == 0 ? 0 : MultiByteToWideChar(cp, 0, text, bytes, nullptr, 0);
  if (count < 0) return 0;
  // Measuring gives the count without a terminator, unlike util_WideToCodePage, so callers add one
  // themselves when they allocate.
  if (capacity <= 0 || out == nullptr) return count;
  if (capacity < count + 1) {
    out[0] = 0;
    return 0;
  }
  const int converted = count == 0 ? 0 : MultiByteToWideChar(cp, 0, text, bytes, out, count);
  if (converted != count) {
    out[0] = 0;
    return 0;
  }
  out[count] = 0;
  return count;
}

WCHAR* util_CodePageToWideAlloc(UINT codePage, const char* text, int* count)
{
  if (text == nullptr) return nullptr;
  const int n = util_CodePageToWide(codePage, nullptr, text, 0);
  auto* buffer = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(n) + 1) * sizeof(WCHAR)));
  if (buffer == nullptr) return nullptr;
  // The second pass must produce exactly the measured count. Otherwise the block is freed and
  // *count stays unwritten.
  if (n > 0 && util_CodePageToWide(codePage, buffer, text, n + 1) != n) {
    GlobalFree(buffer);
    return nullptr;
  }
  if (count != nullptr) *count = n;
  return buffer;
}

int util_CopyFieldText(WCHAR* out, int outChars, const void* field, int fieldChars)
{
  if (out == nullptr || outChars <= 0) return 0;
  const auto* bytes = static_cast<const BYTE*>(field);
  int n = 0;
  // Stops at the first of three limits: a zero character, the end of the field, or the last place
  // of out, which is kept for the terminator. A null field gives an empty text.
  for (; bytes != nullptr && n < fieldChars && n < outChars - 1; ++n) {
    WCHAR c = 0;
    // Copied bytewise because a field inside a packed record need not be aligned for WCHAR.
    std::memcpy(&c, bytes + static_cast<size_t>(n) * sizeof(WCHAR), sizeof(c));
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
  return n;
}

// ---- Positional formatting ---------------------------------------------------------------------------------

int util_ParsePositionalFormat(LPCWSTR format, FormatPiece* pieces, int* referenceCount)
{
  // Splits the format into ranges without copying text. "%2s of %1d%%" becomes a string for
  // argument index 1, the literal " of ", an integer for index 0, and a literal "%" at position
  // 10, with 2 references counted.
  int count = 0;
  int refs = 0;
  if (referenceCount != nullptr) *referenceCount = 0;
  if (format == nullptr || pieces == nullptr) return 0;
  // A reference may start only while fewer than 19 pieces exist, so the last of the 20 is always a literal.
  constexpr int kLastReferencePiece = FMT_MAX_PIECES - 1;
  DWORD i = 0;
  while (format[i] != 0) {
    const WCHAR c = format[i];
    if (c == u'%' && count < kLastReferencePiece) {
      const WCHAR n1 = format[i + 1];
      if (n1 >= u'1' && n1 <= u'9' && IsReferenceLetter(format[i + 2])) {
        pieces[count++] = Reference(format[i + 2], n1 - u'1', i, 3);
        ++refs;
        i += 3;
        continue;
      }
      if (IsReferenceLetter(n1)) {
        // An unnumbered reference takes the count of references so far as its index, numbered ones
        // included, so in "%2s %s" both name index 1. The cap keeps the index within the BYTE that
        // stores it.
        pieces[count++] = Reference(n1, refs < 255 ? refs : 255, i, 2);
        ++refs;
        i += 2;
        continue;
      }
      if (n1 == u'%') {
        // The piece covers the first percent sign and both are skipped. Text after it does not
        // adjoin the piece and so starts a new one.
        pieces[count++] = FormatPiece{FMT_PIECE_LITERAL, 0, 0, 0, i, 1};
        i += 2;
        continue;
      }
    }
    FormatPiece* last = count > 0 ? &pieces[count - 1] : nullptr;
    // A literal can grow only while its range is unbroken, since a piece is just a start and a
    // length in the format.
    if (last != nullptr && last->kind == FMT_PIECE_LITERAL && last->start + last->length == i) {
      ++last->length;
    } else if (count < FMT_MAX_PIECES) {
      pieces[count++] = FormatPiece{FMT_PIECE_LITERAL, 0, 0, 0, i, 1};
    }
    // With every piece taken and the last not adjoining, the character has no piece and is dropped.
    ++i;
  }
  if (referenceCount != nullptr) *referenceCount = refs;
  return count;
}

int util_FormatPositionalList(WCHAR* out, int capacity, LPCWSTR format, const FormatArg* args, int argCount)
{
  if (out != nullptr && capacity > 0) out[0] = 0;
  if (format == nullptr || capacity < 0) return 0;
  // With a null list, references within range print nothing and args is not read.
  if (args == nullptr) argCount = 0;

  FormatPiece pieces[FMT_MAX_PIECES];
  int refs = 0;
  const int count = util_ParsePositionalFormat(format, pieces, &refs);
  const int n = refs < FMT_MAX_ARGUMENTS ? refs : FMT_MAX_ARGUMENTS;

  // Arguments are consumed in ascending argument number, once per reference; a number referenced twice
  // keeps the later value. Only the arguments given are ever read.
  const FormatArg* values[FMT_MAX_ARGUMENTS] = {};
  int next = 0;
  // For "%2s of %1d" the list is {3, "Page"}, in order of number and not of appearance, and the
  // result is "Page of 3". In "%1s %1s" both references draw an argument for index 0, so the
  // second one given is printed twice.
  for (int a = 0; a < n; ++a) {
    for (int p = 0; p < count; ++p) {
      if (pieces[p].kind == FMT_PIECE_LITERAL || pieces[p].argument != a) continue;
      if (next < argCount) values[a] = &args[next++];
    }
  }

  int length = 0;
  for (int p = 0; p < count; ++p) {
    const FormatPiece& piece = pieces[p];
    // A number at or above the count of references is printed as it stands: "%5s" alone has n = 1
    // and index 4, so the output is "%5s".
    if (piece.kind != FMT_PIECE_LITERAL && piece.argument < n) {
      const FormatArg* value = values[piece.argument];
      if (piece.hidden != 0 || value == nullptr) continue;
      // The kind of the argument given decides how it is printed, not the letter in the format.
      if (value->kind == FMT_PIECE_STRING) {
        if (value->text != nullptr) AppendPiece(out, capacity, &length, value->text, WideLength(value->text));
      } else {
        WCHAR digits[kIntegerChars];
        const int k = wsprintfW(digits, u"%d", value->number);
        AppendPiece(out, capacity, &length, digits, k);
      }
      continue;
    }
    AppendPiece(out, capacity, &length, format + piece.start, static_cast<int>(piece.length));
  }
  return length;
}

int util_FormatPositional(WCHAR* out, int capacity, LPCWSTR format, std::initializer_list<FormatArg> args)
{
  // The formatter keeps pointers into the list, which lives until this call returns.
  return util_FormatPositionalList(out, capacity, format, args.begin(), static_cast<int>(args.size()));
}

// ---- Protected text ----------------------------------------------------------------------------------------

namespace {

// Frees a global block when the scope ends.
struct GlobalBlock {
  // Owns the block, so an instance must not be copied, or both would free it. Null is allowed, for
  // a block not yet allocated.
  void* p = nullptr;
  ~GlobalBlock() { util_FreeBuffer(p); }
};

}  // namespace

// Protecting goes from wide text to ANSI bytes, scrambled bytes, base64 and back to wide text, and
// revealing runs the codec steps the other way round. *out is written on success alone and then
// belongs to the caller, who frees it with util_FreeBuffer.
int util_Base64Text(int mode, LPCWSTR text, WCHAR** out)
{
  if (text == nullptr || text[0] == 0 || out == nullptr) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (!util_WideToMultiByte(text, &ansi, &length, CP_ACP)) return 0;
  GlobalBlock ansiBlock{ansi};
  if (length <= 0) return 0;
  const auto* bytes = reinterpret_cast<const BYTE*>(ansi);

  // Declared before the branches because both leave their result here for the final conversion,
  // and the guard frees it on every return.
  GlobalBlock work;
  DWORD produced = 0;
  // Any mode other than B64TEXT_PROTECT reveals.
  if (mode == B64TEXT_PROTECT) {
    GlobalBlock scrambled{GlobalAlloc(GPTR, static_cast<SIZE_T>(length))};
    const int encodedSize = util_Base64EncodedSize(length);
    if (scrambled.p == nullptr || encodedSize <= 0) return 0;
    work.p = GlobalAlloc(GPTR, static_cast<SIZE_T>(encodedSize));
    if (work.p == nullptr) return 0;
    DWORD n = 0;
    if (scr_XorScramble(bytes, length, static_cast<BYTE*>(scrambled.p), &n, length) != SCR_OK) return 0;
    // The encoder is offered one byte less than the block holds, which keeps the last byte for the
    // terminator written below.
    if (scr_Base64Encode(static_cast<BYTE*>(scrambled.p), length, static_cast<BYTE*>(work.p), &produced,
                         encodedSize - 1) != SCR_OK) {
      return 0;
    }
  } else {
    // Room for every group the text can hold, and a terminator.
    const std::int64_t room = (static_cast<std::int64_t>(length) + 3) / 4 * 3 + 1;
    // 16 characters give 19 / 4 * 3 + 1 = 13 bytes, of which the decoder may use 12. The zero in
    // the spare byte is what stops the strlen further down.
    work.p = GlobalAlloc(GPTR, static_cast<SIZE_T>(room));
    if (work.p == nullptr) return 0;
    auto* plain = static_cast<BYTE*>(work.p);
    if (scr_Base64Decode(bytes, length, plain, &produced, static_cast<int>(room - 1)) != SCR_OK) return 0;
    DWORD n = 0;
    // Unscrambles in place, with the same buffer as source and target, so no second block is
    // needed.
    if (scr_XorScramble(plain, static_cast<int>(produced), plain, &n, static_cast<int>(produced)) != SCR_OK) {
      return 0;
    }
    // A revealed text ends at its first zero byte, as the stored text did.
    produced = static_cast<DWORD>(std::strlen(static_cast<const char*>(work.p)));
  }
  static_cast<char*>(work.p)[produced] = 0;
  WCHAR* wide = nullptr;
  int count = 0;
  if (!util_MultiByteToWide(static_cast<const char*>(work.p), &wide, &count, CP_ACP)) return 0;
  *out = wide;
  return 1;
}

// ---- Secure-print passcode ---------------------------------------------------------------------------------

namespace {

constexpr WORD kIdPasscodeMinimum = 4366;
constexpr WORD kIdPasscodeShort = 5130;
constexpr WORD kIdPasscodeProtected = 5159;
constexpr int kIdPasscodeFieldChars = 40;  // the widest passcode field holds 34 bytes

}  // namespace

// Checks only the length of the stored passcode against its limits and returns 1 when it lies
// within them, both ends included.
int ddm_CheckSecurePrintPasscode(void* settings, void* printerData, int longForm, int* maximum, int* minimum)
{
  if (settings == nullptr || printerData == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kIdPasscodeMinimum, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  const int low = ddm_TypedValueAsInt(type, slot);
  const int high = longForm != 0 ? PASSCODE_MAX_LONG : PASSCODE_MAX_SHORT;
  // The limits are reported before the passcode is read, so a caller has them even when the result
  // is 0 for a missing passcode. If the minimum itself cannot be read, neither is written.
  if (maximum != nullptr) *maximum = high;
  if (minimum != nullptr) *minimum = low;

  const WORD id = longForm != 0 ? kIdPasscodeProtected : kIdPasscodeShort;
  // The slot still holds the minimum, and its bytes are about to be read as a pointer, so it is
  // cleared first.
  std::memset(slot, 0, sizeof(slot));
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return 0;
  const void* stored = nullptr;
  // For a text setting the slot carries a pointer to the text and not the text itself. The text is
  // copied from there and not freed here.
  std::memcpy(&stored, slot, sizeof(stored));
  // The reported size is bounded by the field; a text that fills its field has no terminator of its own.
  WCHAR text[kIdPasscodeFieldChars] = {};
  // The size is in bytes, so a field of 34 gives at most 17 characters.
  const int n = util_CopyFieldText(text, kIdPasscodeFieldChars, stored, size / 2);

  int length = n;
  if (longForm != 0) {
    WCHAR* revealed = nullptr;
    // The long form is stored protected, and its base64 text is longer than the passcode, so the
    // length is taken after revealing. An empty or unreadable text counts as length 0.
    length = util_Base64Text(2, text, &revealed) ? WideLength(revealed) : 0;
    util_FreeBuffer(revealed);
  }
  // Length 0 passes only if the minimum is 0 or less. With a minimum of 4, three characters give
  // 0.
  return (low <= length && length <= high) ? 1 : 0;
}
