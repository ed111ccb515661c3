// Code-page conversion, the positional message formatter, the protected text form and the passcode check.
#pragma once

#include <initializer_list>

#include "win/types.h"

// Frees a buffer handed out by these services (a global block); null is accepted.
void util_FreeBuffer(void* buffer);

// ---- Code pages --------------------------------------------------------------------------------------------

// The code page itself when it is non-zero and installed, else the ANSI code page.
UINT util_ResolveCodePage(UINT codePage);
// With size 0: the bytes the text needs in the code page, terminator included. With size > 0: converts into
// the buffer, terminates it and answers the byte count without the terminator; 0 when the size is below the
// needed count (nothing written), negative, or the buffer is null with a positive size.
int util_WideToCodePage(UINT codePage, LPCWSTR text, char* buffer, int size);
// A new zero-filled buffer of the needed size plus one byte with the converted text; null on failure.
[[nodiscard]] char* util_WideToCodePageAlloc(UINT codePage, LPCWSTR text);
// Counts the characters of a multibyte text (code page 0 = ANSI; a lead byte and its trail byte are one
// character, a lead byte right before the terminator is one character and ends the text). With capacity > 0
// converts them and terminates; a capacity below count + 1 writes an empty text and answers 0.
int util_CodePageToWide(UINT codePage, WCHAR* out, const char* text, int capacity);
// A new buffer of count + 1 characters with the converted text; count excludes the terminator.
[[nodiscard]] WCHAR* util_CodePageToWideAlloc(UINT codePage, const char* text, int* count);

// Copies a text field of a record, which may lie at an odd address and need not be terminated: at most
// fieldChars characters, stopping at a zero, and at most outChars - 1; terminates and answers the count.
int util_CopyFieldText(WCHAR* out, int outChars, const void* field, int fieldChars);

// ---- Positional formatting ---------------------------------------------------------------------------------

// Limits of a format: pieces, and argument values kept.
constexpr int FMT_MAX_PIECES = 20;
constexpr int FMT_MAX_ARGUMENTS = 10;

constexpr BYTE FMT_PIECE_LITERAL = 0;
constexpr BYTE FMT_PIECE_STRING = 1;   // %s, %n s; upper case consumes without showing
constexpr BYTE FMT_PIECE_INTEGER = 2;  // %d, %n d

// One piece of a parsed format: a literal run of the format, or an argument reference.
struct FormatPiece {
  BYTE kind;          // FMT_PIECE_*
  BYTE hidden;        // 1 for S and D: the argument is consumed, nothing shown
  BYTE argument;      // 0-based argument number of a reference
  BYTE reserved;
  DWORD start;        // characters of the format this piece stands for (its own text)
  DWORD length;
};

// A typed argument of the formatter; the formatter reads only the arguments it was given.
struct FormatArg {
  BYTE kind;          // FMT_PIECE_STRING or FMT_PIECE_INTEGER
  LPCWSTR text;
  LONG number;
  FormatArg(LPCWSTR t) : kind(FMT_PIECE_STRING), text(t), number(0) {}  // NOLINT: implicit on purpose
  FormatArg(LONG n) : kind(FMT_PIECE_INTEGER), text(nullptr), number(n) {}  // NOLINT
};

// Splits a format into at most FMT_MAX_PIECES pieces; answers the piece count and the count of references.
int util_ParsePositionalFormat(LPCWSTR format, FormatPiece* pieces, int* referenceCount);
// Writes the formatted text and answers its length. Capacity in characters, 0 for no limit (out null: only
// the length is computed); with a capacity a piece that would reach it is skipped whole, never cut. A
// reference beyond the given arguments shows nothing; a string argument shown by an integer reference (or the
// other way round) shows its own value.
int util_FormatPositionalList(WCHAR* out, int capacity, LPCWSTR format, const FormatArg* args, int argCount);
int util_FormatPositional(WCHAR* out, int capacity, LPCWSTR format, std::initializer_list<FormatArg> args);

// ---- Protected text ----------------------------------------------------------------------------------------

constexpr int B64TEXT_PROTECT = 1;  // any other mode reveals

// Mode 1: ANSI bytes scrambled and base64-encoded; other modes: decoded and unscrambled. 1 with a new wide
// text in *out (util_FreeBuffer), 0 for a null or empty text, a null output or any failing step.
[[nodiscard]] int util_Base64Text(int mode, LPCWSTR text, WCHAR** out);

// ---- Secure-print passcode ---------------------------------------------------------------------------------

constexpr int PASSCODE_MAX_SHORT = 4;
constexpr int PASSCODE_MAX_LONG = 12;

// 1 when the stored passcode (5130, or the protected 5159 with the long-form flag) has a length between the
// minimum (PrinterData setting 4366) and the maximum; the limits go to the outputs that are not null.
int ddm_CheckSecurePrintPasscode(void* settings, void* printerData, int longForm, int* maximum, int* minimum);
