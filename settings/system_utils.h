// Small shared services: user name, model capability bits, number parsing, unit conversion, protected-text
// wrappers, file age, program name, trace folder, integrity level and three settings rules.
#pragma once

#include "win/shell.h"
#include "win/types.h"

struct ModelDatabase;

// The three capability words of a model: word 0 is header item 26, words 1 and 2 elements 0 and 1 of item 39.
struct ModelCapabilities {
  DWORD words[3];
};
static_assert(sizeof(ModelCapabilities) == 12);

// Argument form naming capability bit n (0-95): 0xFFFF0000 | n. Any other argument is a mask on word 0.
constexpr DWORD CAPBIT_BASE = 0xFFFF0000u;
constexpr DWORD CapBit(DWORD n) { return CAPBIT_BASE | n; }

constexpr int UTIL_NO_MEMORY = -10;

// The name of the account the calling thread runs as; "UnknownUser" (cut to the capacity) when none can be had,
// it is blank, or it is the system account: a service's jobs belong to the user of the job or of the caller,
// which those callers pass on themselves, never to whoever logged on to the machine last. 1, or 0 for a null
// buffer or capacity 0.
int util_GetUserName(WCHAR* buffer, DWORD capacity);

// Fills the capability words from the model database; 1, 0 for null arguments.
int mdb_ReadCapabilityWords(ModelDatabase* reader, ModelCapabilities* caps);
// 1 when the capability named by the argument is set; 0 for a null record.
int mdb_TestCapabilityBit(const ModelCapabilities* caps, DWORD argument);
int mdb_ModelHasCapability(ModelDatabase* reader, DWORD argument);

// Leading decimal integer as _wtoi reads it (blanks, sign, digits); 0 for null.
int util_WToI(LPCWSTR text);
// "0x"/"0X" and 1-8 hexadecimal digits, or decimal digits only; the value must fit 32 bits (stored as its bit
// pattern, so 0xFFFFFFFF and 4294967295 both give -1). 1 with the value, 0 for anything else.
[[nodiscard]] int util_ParseNumber(LPCWSTR text, LONG* value);

// GlobalSize of the block of a pointer; 0 on Windows 6.0 and later and when no block is found.
SIZE_T util_GetGlobalBlockSize(const void* pointer);

// Scramble then base64 (and the reverse) through a temporary buffer; 0 or a SCR_* code, UTIL_NO_MEMORY.
[[nodiscard]] int util_ScrambleEncode(const BYTE* bytes, int length, BYTE* out, DWORD* written, int capacity);
[[nodiscard]] int util_DecodeUnscramble(const BYTE* text, int length, BYTE* out, DWORD* written, int capacity);
// (n + 2) / 3 x 4 + 1: the encoded length and a terminator; UTIL_NO_MEMORY for a negative n or an overflow.
int util_Base64EncodedSize(int length);

int util_TenthMmToHundredthIn(int value);
int util_HundredthInToTenthMm(int value);
// whole = v / 100; fraction = v mod 100, or (v mod 100) / 10 with the flag. 1, 0 for null outputs.
int util_SplitHundredths(int oneDecimal, WORD value, WORD* whole, WORD* fraction);

// New zero-filled global buffers (util_FreeBuffer). Length in bytes without terminator; count in characters
// with terminator. 1, or 0 on failure (nothing handed out).
int util_WideToMultiByte(LPCWSTR text, char** out, int* length, UINT codePage);
int util_MultiByteToWide(const char* text, WCHAR** out, int* count, UINT codePage);

// 1 when the file exists and was last written at least `seconds` before now.
int util_IsFileOlderThan(LPCWSTR path, DWORD seconds);

// Class and interface of the outside authentication component.
inline constexpr CLSID kAuthComponentClsid = {
    0x819188F9, 0x17BB, 0x4FE8, {0x86, 0xE5, 0x02, 0xD3, 0x2F, 0xEB, 0x35, 0x2F}};
inline constexpr IID kAuthComponentIid = {
    0xC1354ADF, 0x18A4, 0x4653, {0x9F, 0x42, 0x7C, 0x71, 0x4C, 0x47, 0xAF, 0x87}};

// Whether the outside authentication component is present: on a model with capability bit 43 it is created
// in process and released at once. 1 (with *present), 0 for null arguments.
int util_HasAuthComponent(ModelDatabase* reader, int* present);

// Whether the print-time authentication dialog is needed (settings 5204 and 4367).
int ddm_NeedAuthDialog(void* settings, void* printerData, int strict);
// Keeps the long edge of the page within 7112000 / 254 device dots by lowering settings 20 and 21.
int ddm_CapResolutionForPaper(void* settings);
// The same, its two failures told apart: DDM_CAP_OK capped or nothing to do, DDM_CAP_NONE_FITS no resolution
// fits the paper (nothing written), DDM_CAP_FAILED a read or write failed.
constexpr int DDM_CAP_OK = 1;
constexpr int DDM_CAP_NONE_FITS = 0;
constexpr int DDM_CAP_FAILED = -1;
[[nodiscard]] int ddm_CapResolutionStatus(void* settings);
// 1, 2 or 3; 0 for null arguments.
int ddm_GetCollateSupport(void* settings, void* printerData, const ModelCapabilities* caps);
// Raises the copies limit to 999 when capability bit 62 and setting 4365 allow it.
int ddm_AdjustMaxCopies(void* settings, void* printerData, ModelDatabase* reader, ModelDatabase* linked,
                        int* maxCopies);

// The running program's file name without its folder (from the program module's path), in a new global
// buffer; null when there is none.
[[nodiscard]] WCHAR* util_GetProgramFileName();

constexpr DWORD TRACE_DIR_CHARS = 260;
// The trace folder (created when missing) with no trailing backslash, in a buffer of TRACE_DIR_CHARS.
int util_EnsureTraceDirectory(WCHAR* path, DWORD capacity);

constexpr int INTEGRITY_LOW = 0;
constexpr int INTEGRITY_MEDIUM = 1;
constexpr int INTEGRITY_HIGH = 2;
constexpr int INTEGRITY_UNKNOWN = 3;
int util_GetIntegrityLevel();

// Characters before the terminator, at most max; 0 for null.
int util_WcsLenBounded(LPCWSTR text, int max);
