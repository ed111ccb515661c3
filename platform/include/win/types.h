// Base types, handles, limits and error codes of the Windows layer, with Windows sizes on every build.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// Functions of the platform layer are exported from its shared library; everything else is hidden.
#define WINBASEAPI extern "C" __attribute__((visibility("default")))
// A driver module's exported entry point.
#define MIREL_EXPORT extern "C" __attribute__((visibility("default")))

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using FLOAT = float;
using WCHAR = char16_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = LONG;
using LCID = DWORD;
using LANGID = WORD;
using ATOM = WORD;
using COLORREF = DWORD;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PWORD = WORD*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using LPLONG = LONG*;
using PBOOL = BOOL*;
using LPBOOL = BOOL*;
using PULONG = ULONG*;
using LPSTR = CHAR*;
using LPCSTR = const CHAR*;
using PSTR = CHAR*;
using PCSTR = const CHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using PWCHAR = WCHAR*;

// LONG, DWORD and BOOL are fixed-width types here because the C++ long is 64 bits wide on common
// 64-bit Unix builds. Structures that copy a Windows layout would shift if one of these sizes
// changed, so the build stops instead.
static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4);
// WCHAR is char16_t, since wchar_t takes 4 bytes on many non-Windows platforms and could not hold
// UTF-16 text unit by unit.
static_assert(sizeof(WCHAR) == 2 && sizeof(SHORT) == 2 && sizeof(LONGLONG) == 8);
// WPARAM, LPARAM and LRESULT build on the same pointer-sized integers, so a pointer cast into one
// of them and back keeps all its bits on 32-bit and 64-bit builds alike.
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*));

// Handles are opaque pointers, each its own type so that one cannot be passed for another.
#define MIREL_DECLARE_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
// HMODULE below is another name for this type, so the two mix freely, while passing an HKEY for
// either fails to compile.
MIREL_DECLARE_HANDLE(HINSTANCE);
MIREL_DECLARE_HANDLE(HKEY);
MIREL_DECLARE_HANDLE(HWND);
MIREL_DECLARE_HANDLE(HDC);
MIREL_DECLARE_HANDLE(HBITMAP);
MIREL_DECLARE_HANDLE(HICON);
MIREL_DECLARE_HANDLE(HMENU);
MIREL_DECLARE_HANDLE(HFONT);
MIREL_DECLARE_HANDLE(HBRUSH);
MIREL_DECLARE_HANDLE(HPEN);
MIREL_DECLARE_HANDLE(HPALETTE);
MIREL_DECLARE_HANDLE(HRGN);
MIREL_DECLARE_HANDLE(HRSRC);
MIREL_DECLARE_HANDLE(HACCEL);
// A type of its own, distinct from HCURSOR, which is declared below as another name for HICON.
MIREL_DECLARE_HANDLE(HCURSOR_);
#undef MIREL_DECLARE_HANDLE
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HGDIOBJ = HANDLE;
using HCURSOR = HICON;
using PHKEY = HKEY*;
using FARPROC = LONG_PTR (*)();

// All bits set, not null, so a null test does not catch it. The -1 is widened to pointer size
// before the cast, which fills the upper half on 64-bit builds too.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

#ifndef TRUE
// A BOOL is a 32-bit integer and counts as true for any nonzero value, so test results against
// FALSE rather than for equality with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD MAX_PATH = 260;
// The largest DWORD, so a computed timeout must stay below it to remain finite.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Both halves are cut to a byte first, so excess bits of lo cannot spill into the high byte:
// MAKEWORD(0x1234, 0x56) gives 0x5634.
#define MAKEWORD(lo, hi) (static_cast<WORD>((static_cast<BYTE>(lo)) | (static_cast<WORD>(static_cast<BYTE>(hi)) << 8)))
// hi becomes a DWORD before the shift, as a promoted int would overflow from 0x8000 up. The result
// is signed: MAKELONG(1, 0x8000) has the bits 0x80000001 and is negative.
#define MAKELONG(lo, hi) (static_cast<LONG>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
// The result is unsigned, so a packed signed value such as -1 comes back as 65535 until it is cast
// to SHORT. The static_cast takes integers only; a pointer needs a reinterpret_cast first.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
// Red sits in the lowest byte and the top byte stays zero: RGB(0x11, 0x22, 0x33) is 0x00332211.
#define RGB(r, g, b) (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (LOBYTE(c))
// The cast to WORD drops blue before the shift: 0x00332211 becomes 0x2211, then 0x22.
#define GetGValue(c) (LOBYTE(static_cast<WORD>(c) >> 8))
#define GetBValue(c) (LOBYTE((c) >> 16))
// Carries a 16-bit number in a pointer that must not be dereferenced. The cast through WORD clears
// the higher bits, which is what IS_INTRESOURCE looks for.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Test this before reading p as a string. Null passes as well, as number 0.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// The first three fields are integers in host byte order, so on a little-endian machine a Data1 of
// 0x12345678 is stored as 78 56 34 12. Only Data4 keeps its written order in memory.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using LPGUID = GUID*;

// Error codes (GetLastError) as Windows numbers them.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_INVALID_ACCESS = 12;
constexpr DWORD ERROR_INVALID_DATA = 13;
// Distinct from ERROR_NOT_ENOUGH_MEMORY (8), so code that looks for memory failures has to test
// both.
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
constexpr DWORD ERROR_INVALID_PRINTER_COMMAND = 1803;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_TRANSACTION_NOT_ACTIVE = 6701;
constexpr DWORD ERROR_TRANSACTION_ALREADY_ABORTED = 6704;
constexpr DWORD ERROR_TRANSACTION_ALREADY_COMMITTED = 6705;
constexpr DWORD ERROR_TRANSACTIONAL_CONFLICT = 6800;

// HRESULT values the layer answers.
constexpr HRESULT S_OK = 0;
// Nonzero but still a success: SUCCEEDED accepts it, while a comparison with S_OK does not.
constexpr HRESULT S_FALSE = 1;
// The set top bit makes the value negative as an HRESULT, which is how FAILED recognises it.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// The low 16 bits hold a Win32 code: 0x57 is 87, ERROR_INVALID_PARAMETER. In the next constant
// 0x0E is 14, ERROR_OUTOFMEMORY.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
// Looks at the sign only, so it suits HRESULT values and not the ERROR_ codes above:
// ERROR_ACCESS_DENIED (5) is positive and would pass as success.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
