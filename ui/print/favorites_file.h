// The favourites export and import file: a profile (INI) file in the system code page that carries the settings
// in which one favourite differs from favourite 1, its margins, and its SPInfo block appended as raw bytes.
#pragma once

#include "win/types.h"

struct DriverContext;

constexpr WORD FAV_FILE_DDM_VERSION_OLD_KEYS = 20482;  // files of this version name some settings by their id
constexpr DWORD FAV_FILE_NAME_CHARS = 33;              // "Model Name" and "Sel Name": 32 characters
constexpr DWORD FAV_FILE_COMMENT_CHARS = 256;
constexpr DWORD FAV_FILE_NUMBER_CHARS = 64;            // a number value: 63 characters
constexpr DWORD FAV_FILE_SECTION_NAMES_CHARS = 2048;
constexpr DWORD FAV_FILE_MARGIN_SECTION_CHARS = 2048;
constexpr DWORD FAV_FILE_MAX_BYTES = 16u << 20;        // larger files are refused before they are read
constexpr int FAV_FILE_RANGE_ROWS = 13;
constexpr UINT IDS_FAV_IMPORT_FAILED = 4716;           // "%1" names the file
constexpr UINT IDS_FAV_IMPORT_REFUSED_SETTING = 4722;  // the file, the setting and the reason
constexpr UINT IDS_FAV_IMPORT_NOT_CARRIED = 4724;      // the reason: a setting no favourites file may carry
constexpr UINT IDS_FAV_IMPORT_NOT_OFFERED = 4725;      // the reason: a value the printer does not offer

constexpr char FAV_FILE_BINARY_MARKER[] = "[Binary]\r\n";
constexpr DWORD FAV_FILE_BINARY_MARKER_BYTES = 10;

// Why an import was refused (the import answers 0 with one of these).
enum FavImportError : int {
  FAV_IMPORT_OK = 0,
  FAV_IMPORT_NO_NUMBER = 1,     // no free favourite number
  FAV_IMPORT_UNREADABLE = 2,    // the file cannot be read
  FAV_IMPORT_OTHER_MODEL = 3,   // "Model Name" is not the printer's model
  FAV_IMPORT_BAD_HEADER = 4,    // the model or a version is missing or malformed: no favourites file
  FAV_IMPORT_BAD_SETTING = 5,   // a setting's value is malformed or not one the printer offers
  FAV_IMPORT_BAD_MARGINS = 6,
  FAV_IMPORT_BAD_BINARY = 7,    // the SPInfo block is not where its size says
  FAV_IMPORT_BASE = 8,          // favourite 1 cannot be read
  FAV_IMPORT_STORE = 9,         // the new favourite could not be stored (nothing of it is kept)
  FAV_IMPORT_FORBIDDEN_SETTING = 10,  // a section names a setting that a favourites file may not carry
  FAV_IMPORT_EMPTY = 11,        // the file holds nothing
  FAV_IMPORT_TOO_LARGE = 12,    // the file is larger than FAV_FILE_MAX_BYTES
  FAV_IMPORT_LONG_NAME = 13,    // "Sel Name" is longer than a favourite's name may be
  FAV_IMPORT_NO_NAME = 14,      // no "Sel Name" line, or an empty name
  FAV_IMPORT_BAD_COMMENT = 15,  // [Sel Comment] is missing, or its "Size", "Num" or parts do not agree
  FAV_IMPORT_LONG_COMMENT = 16, // the comment is longer than a favourite's comment may be
};

// The section that refused a file for FAV_IMPORT_FORBIDDEN_SETTING or FAV_IMPORT_BAD_SETTING: its key (0 when
// the name is no number) and the setting it maps to (0 when none).
struct FavImportRefusal {
  WORD key;
  WORD settingId;
};

// The printer, its sheet's current settings and the favourites list the export and the import work against.
struct FavoriteFileScope {
  HANDLE printer;
  DriverContext* context;
  void* current;        // the sheet's SettingsRecord (device and model name)
  void* printerData;
  LONG capacity;        // of the favourites list
  const WORD* listed;   // numbers in use beside the stored "UserIndex" (the manage dialog's lines), or null
  LONG listedCount;
};

// File key <-> setting id. 1 found, 0 not. With `ddmVersion` 20482 keys 448-450 and 1281-1330 are ids.
int fav_SettingIdToFileKey(WORD id, WORD* key);
int fav_FileKeyToSettingId(WORD key, WORD* id, WORD ddmVersion);
// 1 for a setting the file may carry: a document setting with a file key, not a path, secret or bookkeeping id.
int fav_IsFileSetting(WORD id);
// The storage area of a row of the setting range table, and the index-th id of a row (0 after the last).
int fav_GetRangeArea(int row, WORD* area);
WORD fav_GetRangeSettingId(int row, int index);

// "Size", "String1".."StringN" (the text cut at each CR LF), "Num" of the section. 1 / 0.
int fav_WriteMultiLineText(LPCWSTR section, WORD type, LPCWSTR text, LPCWSTR file);
// The joined text as a new block (GlobalFree), or null when the section is missing, malformed or cut.
WCHAR* fav_ReadMultiLineText(LPCWSTR section, LPCWSTR file);
// A decimal number with an optional sign from at most 63 characters. 1 / 0.
int fav_ReadFileNumber(LPCWSTR section, LPCWSTR key, LPCWSTR file, DWORD* value);
// The SPInfo block: the last "SPInfo" bytes of the file, right after "[Binary]\r\n". No size or size 0: no block
// (1, null). 0 for an unreadable file, a size beyond the file or a missing marker.
int fav_ReadBinarySection(LPCWSTR file, BYTE** block, DWORD* size);

// Writes favourite `number` (its settings `favorite`, name and comment as the user gives them) to the file,
// through a temporary file in the file's folder renamed into place. 1 written, 0 failure (the file untouched).
int fav_ExportFavorite(const FavoriteFileScope* scope, DWORD number, void* favorite, LPCWSTR name,
                           LPCWSTR comment, LPCWSTR path);
// Reads the file as a new user favourite stored under the first number free in both "UserIndex" and the scope's
// list. Every part of the file is checked before anything is stored; a refused file changes nothing. 1 with the
// settings, name, comment and number; 0 with *error.
int fav_ImportFavorite(const FavoriteFileScope* scope, LPCWSTR path, void* settings,
                           WCHAR name[FAV_FILE_NAME_CHARS], WCHAR comment[FAV_FILE_COMMENT_CHARS], DWORD* number,
                           int* error, FavImportRefusal* refusal = nullptr);

// The checks of an import without storing anything: `settings` holds the base (favourite 1) on entry and the
// file's settings over it on return. FAV_IMPORT_OK or the error.
int fav_CheckFavoriteFile(const FavoriteFileScope* scope, LPCWSTR path, void* settings,
                          WCHAR name[FAV_FILE_NAME_CHARS], WCHAR comment[FAV_FILE_COMMENT_CHARS]);

// Removes every character of `characters` from the text, walking it in the system code page (a lead byte keeps
// its pair). 1, 0 when the text has no exact form in that code page or memory runs out (text unchanged).
int uiu_RemoveChars(WCHAR* text, LPCWSTR characters);
// Creates every folder of a path of at most 260 characters, after its drive part; failures are ignored.
void util_CreateDirectoryPath(LPCWSTR path);
