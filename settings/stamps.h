// Stamps: the 308-byte stamp records of a user under the printer's per-user "Stamps" key, the six built-in
// stamps built from resource strings, and finding, checking, saving, deleting and comparing stamps.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/registry.h"
#include "win/types.h"

struct DriverContext;

// Result codes.
constexpr int STAMP_OK = 1;
constexpr int STAMP_NAME_USED = 2;
constexpr int STAMP_BUILTIN = 3;
constexpr int STAMP_FULL = 4;
constexpr int STAMP_NOT_STORED = 6;
constexpr int STAMP_DIFFERENT = 7;
constexpr int STAMP_NO_KEY = 8;
constexpr int STAMP_ENUM_ERROR = 9;
constexpr int STAMP_WRITE_FAILED = 10;
constexpr int STAMP_DELETE_FAILED = 11;
constexpr int STAMP_BUFFER_SMALL = 12;
constexpr int STAMP_NOT_FOUND = 99;

constexpr DWORD STAMP_NAME_CHARS = 32;     // without the terminator
constexpr DWORD STAMP_TEXT_CHARS = 64;
constexpr DWORD STAMP_FACE_CHARS = 31;
constexpr DWORD STAMP_MAX_USER_STAMPS = 32;
constexpr int STAMP_BUILTIN_COUNT = 6;
constexpr int STAMP_DEFAULT_ROW = 0;       // rows 1-6 are the built-in stamps
constexpr int STAMP_NEW_FONT_PART = 7;     // font parts 0-6 are the rows', 7 the font of a new user stamp

constexpr const WCHAR* STAMP_SUBKEY = u"Stamps";
constexpr const WCHAR* STAMP_OTHERS_SUBKEY = u"Stamps\\Others";
constexpr const WCHAR* STAMP_VERSION_VALUE = u"Stamp Version";
constexpr const WCHAR* STAMP_VERSION_TEXT = u"0.01";

struct StampRecord {
  WCHAR name[STAMP_NAME_CHARS + 1];   // setting 297
  WCHAR text[STAMP_TEXT_CHARS + 1];   // setting 299
  LONG layoutA;                       // colour, setting 301
  SHORT layoutB;                      // colour choice, setting 300
  WORD reserved;
  LONG layoutC;                       // flag, setting 1287
  SHORT layoutD;                      // frame choice, setting 302
  SHORT layoutE;                      // position choice, setting 303
  LONG layoutF;                       // flag, setting 1288
  LOGFONTW font;                      // setting 304
};
static_assert(sizeof(StampRecord) == 308);
static_assert(offsetof(StampRecord, text) == 66 && offsetof(StampRecord, layoutA) == 196 &&
              offsetof(StampRecord, layoutB) == 200 && offsetof(StampRecord, layoutC) == 204 &&
              offsetof(StampRecord, layoutD) == 208 && offsetof(StampRecord, layoutE) == 210 &&
              offsetof(StampRecord, layoutF) == 212 && offsetof(StampRecord, font) == 216);
static_assert(sizeof(LOGFONTW) == 92);

// ---- Built-in stamps ---------------------------------------------------------------------------------------------

// The record of a row (0 the default stamp, 1-6 the built-ins): texts from the resource strings ("Undefined"
// when missing), layout values from the row. 1, or 99 for another row or a null output.
int store_BuildBuiltinStamp(StampRecord* out, int row);
// The font of a font part (0-6 the rows', 7 a new user stamp's). 1, or 99.
int store_BuildStampFont(LOGFONTW* out, int fontPart);
// 1 when the name equals a built-in stamp's name (exact comparison), else 0.
int store_IsBuiltinStampName(LPCWSTR name);
// The six names as a multi-string. Without buffer and count: *size = bytes needed, 1. With them: 12 when *size
// is smaller than needed, else the names and *count = 6, 1.
int store_ListBuiltinStampNames(WCHAR* buffer, DWORD* count, DWORD* size);

// ---- The user's key -------------------------------------------------------------------------------------------------

// Opens the user's "Stamps" key (caller closes it); a missing key is copied from the machine-wide copy when there
// is one, else seeded with the built-ins. 1, 8 seeding failed, 99 no key path.
int store_OpenUserStamps(HKEY* key, HANDLE printer, DriverContext* context);
// Creates "Stamps" and "Stamps\Others", writes "Stamp Version" and the six built-ins; 1 with the open key, 10
// when a write fails (both keys are deleted again), 99 when a key cannot be made.
int store_SeedBuiltinStamps(HKEY* key, HANDLE printer, DriverContext* context);

// ---- Stamp operations ---------------------------------------------------------------------------------------------
// A stored stamp is a REG_BINARY value of exactly 308 bytes whose name field holds 1-32 characters and its
// terminator; other values of the key are passed over.

// The names of the user's stamps (at most 32) as a multi-string; *size becomes the bytes needed; 12 when the
// buffer is too small (names that fit are copied). Without the user's key, the built-in list.
int store_ListStampNames(HANDLE printer, WCHAR* buffer, DWORD* count, DWORD* size, DriverContext* context);
// The number of the user's stamps. 1, 9, 8 or 99.
int store_CountStamps(HANDLE printer, DWORD* count, DriverContext* context);
// Finds a stamp by name (see the description of the lookup order with the codes). 1, 8, 9 or 99.
int store_GetStamp(HANDLE printer, LPCWSTR name, StampRecord* out, int builtinOnly, DriverContext* context);
// 3 built-in, 1 a user stamp has the name, 99 none, 8 or 9. A built-in's name whose stored stamp the user replaced
// by one of their own (not the stamp the key was seeded with) answers 1: that stamp is the user's.
int store_StampExists(HANDLE printer, LPCWSTR name, DriverContext* context);
// 1 deleted, 3 built-in, 99 not found, 11 deletion or enumeration failed, 8 key not available. Deleting the
// user's stamp under a built-in's name puts the seeded stamp (the machine-wide copy's, else the built-in) back.
int store_DeleteStamp(HANDLE printer, LPCWSTR name, DriverContext* context);
// 1 when a stamp of that name can be added (also for a null name), 2 name in use, 4 full, 8, 9 or 99.
int store_CanAddStamp(HANDLE printer, LPCWSTR name, DriverContext* context);
// Writes the record under its name, replacing a stamp of that name or adding one when fewer than 32 exist.
// 1, 4 full, 10 write failed, 9, 8, or 99 for a record whose name or text is empty or unterminated.
int store_SaveStamp(HANDLE printer, const StampRecord* stamp, DriverContext* context);
// Compares with the stored stamp of the same name: 1 identical (text, layout values, the font's numeric fields
// but its quality, face name), 7 different, 6 not stored, 8, 9 or 99.
int store_CompareStamp(HANDLE printer, const StampRecord* stamp, DriverContext* context);
