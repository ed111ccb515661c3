// The favourites store of the print build: the "Favorite" key under the printer's per-user key, the presets the
// model offers, the comparison that tells whether the sheet still matches its favourite, and the
// FavoritesContext each document sheet keeps with its state, made when the sheet starts and closed when it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/registry.h"
#include "win/types.h"

struct SheetState;
struct KeyedList;
struct DriverContext;

// ---- Limits ------------------------------------------------------------------------------------------------------

constexpr WORD FAV_FEATURE_ID = 36888;      // options 1 to N-1 are the presets, option N lends its picture
constexpr WORD FAV_PRESET_RECORD_TYPE = 21;
constexpr LONG FAV_EXTRA_CAPACITY = 23;     // room for the user's own favourites beyond the presets
constexpr LONG FAV_MAX_CAPACITY = 255;      // positions and numbers must fit the one-byte "SelPosition"
constexpr DWORD FAV_NAME_CHARS = 40;        // name buffer of a read
constexpr DWORD FAV_COMMENT_CHARS = 260;    // comment buffer of a read
constexpr DWORD FAV_PRESET_NAME_MAX = 39;
constexpr DWORD FAV_PRESET_COMMENT_MAX = 259;
constexpr DWORD FAV_ENTRY_NAME_CHARS = 36;
constexpr DWORD FAV_CONTEXT_NAME_CHARS = 33;
constexpr DWORD FAV_CONTEXT_COMMENT_CHARS = 256;
constexpr DWORD FAV_DELETED_SLOTS = 24;
constexpr DWORD FAV_FLAG_PRESET = 0;
constexpr DWORD FAV_FLAG_USER = 1;
constexpr DWORD FAV_NUMBER_FALLBACK = 1;     // the favourite the sheet falls back to
// The last applied settings get a key of their own ("Favorite\\LastApplied"): under a favourite's number they
// would overwrite the preset or the user favourite that holds it at every OK. 0 is never a favourite's number.
constexpr DWORD FAV_NUMBER_LAST_APPLIED = 0;
constexpr DWORD FAV_MARGIN_NAME_CHARS = 256;

constexpr const WCHAR* FAV_KEY = u"Favorite";
constexpr const WCHAR* FAV_VALUE_INDEX = u"UserIndex";
constexpr const WCHAR* FAV_VALUE_SELECTION = u"SelPosition";
constexpr const WCHAR* FAV_VALUE_DRIVER_VERSION = u"DriverVersion";

// Setting ids the store reads.
constexpr WORD FAV_ID_DEVICE_NAME = 1;
constexpr WORD FAV_ID_ORIENTATION = 7;
constexpr WORD FAV_ID_FORMAT_VERSION = 258;
constexpr WORD FAV_ID_MODEL_NAME = 259;
constexpr WORD FAV_ID_STAMP_NAME = 297;
constexpr WORD FAV_ID_OWN_MARGINS = 387;
constexpr WORD FAV_ID_SELECTION = 442;
constexpr WORD FAV_ID_MARGINS_PER_USER_FIRST = 463;
constexpr WORD FAV_ID_EXTENSION_VERSION = 1793;

// ---- Records -----------------------------------------------------------------------------------------------------

// One favourite of the sheet's list. The list owns neither the entry nor its comment: the context's destroyer
// frees both.
struct FavoriteEntry {
  WCHAR name[FAV_ENTRY_NAME_CHARS];  // first, so that the entry is its own display text
  WCHAR* comment;                    // new text, or null
  DWORD flag;                        // FAV_FLAG_*
  DWORD number;
  WORD pictureOption;                // the option of feature 36888 whose picture the entry shows
};
static_assert(offsetof(FavoriteEntry, name) == 0);

constexpr int FAV_EXPORT_PATH_CHARS = 261;  // a path of at most 260 characters

struct FavoritesContext {
  void* treeSettings;                         // SettingsRecord shown in the settings tree, while it is open
  KeyedList* favorites;                       // FavoriteEntry per favourite, list position 0 first
  WCHAR name[FAV_CONTEXT_NAME_CHARS];
  WCHAR comment[FAV_CONTEXT_COMMENT_CHARS];
  DWORD manageSelection;
  DWORD modified;                             // 1 when the sheet no longer equals the selected favourite
  HWND tooltip;
  LONG capacity;
  DWORD deleted[FAV_DELETED_SLOTS];
  DWORD deletedCount;
  // Added: the paper margins of the favourite chosen on the first page, written only when the sheet applies.
  DWORD pendingMarginNumber;                  // 0: none due
  DWORD pendingMarginsPrinterWide;            // 1: into the printer-wide list (a preset in a shell dialog)
  DWORD* deletedPositions;                    // positions deleted in the manage dialog, `capacity` entries
  // The path the export's file chooser accepted, kept only between the chooser and the export.
  WCHAR chosenExportPath[FAV_EXPORT_PATH_CHARS];
};

// ---- Registry store ----------------------------------------------------------------------------------------------
// The calls that take a `transaction` (a handle of CreateTransaction, or null) read and write in it (user_store.h).

// The subkey "Favorite\UserSel%02d" of the number, "Favorite\LastApplied" for FAV_NUMBER_LAST_APPLIED (with
// "\PaperMargin" when margins is set). 1 when it fits.
int fav_FormatFavoriteKey(DWORD number, int margins, WCHAR* path, DWORD capacity);

// Writes the given parts, in the order DEVMODE, Name, Comment, Flag, SPInfo. A size pointer with size 0 first
// deletes the stored SPInfo pair; the pair is written only with bytes, size pointer and a non-zero size. 1, 0 at
// the first failing write.
int fav_WriteFavorite(HANDLE printer, DriverContext* context, DWORD number, const void* settings,
                      const WCHAR* name, const WCHAR* comment, const DWORD* flag, const void* spInfo,
                      const DWORD* spSize, HANDLE transaction = nullptr);
// Reads the given parts of a favourite (name FAV_NAME_CHARS, comment FAV_COMMENT_CHARS; texts are cut within
// their buffer). Settings come brought to the current format; a favourite of another model fails when it is a
// user favourite and refreshes the presets in place when it is a preset. The SPInfo block is a new global block
// (caller frees), absent = null and size 0. 1, 0 failure. The transaction serves the name, comment and flag.
int fav_ReadFavorite(HANDLE printer, DriverContext* context, void* current, void* printerData, DWORD number,
                     void* settings, WCHAR* name, WCHAR* comment, DWORD* flag, BYTE** spInfo, DWORD* spSize,
                     LONG capacity, HANDLE transaction = nullptr);
// Deletes the whole "UserSel%02d" key, so that a number used again inherits nothing. 1 deleted or absent.
int fav_DeleteFavorite(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction = nullptr);
int fav_DeleteSpInfo(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction = nullptr);
// "UserIndex" into the list of `capacity` entries (zero-filled first; a shorter value leaves the rest 0, a longer
// one is cut). 1 read or null list, 0 absent or unreadable.
int fav_ReadIndexList(HANDLE printer, DriverContext* context, WORD* list, LONG capacity,
                      HANDLE transaction = nullptr);
int fav_WriteIndexList(HANDLE printer, DriverContext* context, const WORD* list, LONG capacity,
                       HANDLE transaction = nullptr);
// Deletes a subkey of the printer's per-user key with everything below it. 1 deleted or absent, 0 failure.
int fav_DeleteUserSubkey(HANDLE printer, DriverContext* context, LPCWSTR subkey);

// ---- Margins of a favourite --------------------------------------------------------------------------------------

int fav_DeleteMarginKey(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction = nullptr);
// Opens or creates the favourite's "PaperMargin" key; the caller closes it. 1 ok.
int fav_OpenMarginKey(HANDLE printer, DriverContext* context, DWORD number, HKEY* key);
// The index-th 16-byte value in the caller's order (top, bottom, right, left). 1 when enumerated and converted.
int fav_EnumMarginValue(HKEY key, DWORD index, int orientation, WCHAR name[FAV_MARGIN_NAME_CHARS],
                        LONG margins[4]);
int fav_ReadMarginValue(HKEY key, LPCWSTR name, int orientation, LONG margins[4]);
int fav_WriteMarginValue(HANDLE printer, DriverContext* context, DWORD number, int orientation, LPCWSTR name,
                         const LONG margins[4], HANDLE transaction = nullptr);
DWORD fav_ReadMarginCount(HANDLE printer, DriverContext* context, DWORD number);
int fav_WriteMarginCount(HANDLE printer, DriverContext* context, DWORD number, DWORD count,
                         HANDLE transaction = nullptr);
// Replaces the favourite's margins by those of every model paper that differ from the default quadruple.
int fav_SaveFavoriteMargins(HANDLE printer, DriverContext* context, BYTE perUserFirst, DWORD number,
                            int orientation, HANDLE transaction = nullptr);

// ---- Presets and the list ----------------------------------------------------------------------------------------

// N + 23 capped at 255, from the option count N of feature 36888; 0 without the feature.
LONG fav_GetCapacity(DriverContext* context, WORD* optionCount);
// Creates or refreshes every preset (same name and flag 0: in place; otherwise the first free number, appended).
int fav_CreatePresetFavorites(HANDLE printer, DriverContext* context, LPCWSTR defaultsName, WORD* list,
                              LONG capacity);
// Number of the first listed favourite with that name and flag; -1 when none.
LONG fav_FindFavoriteByName(HANDLE printer, DriverContext* context, const WORD* list, LONG capacity,
                            LPCWSTR name, DWORD flag);
// Smallest number 1 to capacity not among the list's leading non-zero entries; -1 when all are used.
LONG fav_FirstFreeNumber(const WORD* list, LONG capacity);
int fav_RefreshPresets(void* settings, void* printerData, DriverContext* context, HANDLE printer, WORD* list,
                       LONG capacity);
// Removes presets the model no longer offers; keeps user favourites and those that cannot be read. Moves the
// selected position (setting 442, "SelPosition") with the list.
int fav_DropObsoletePresets(HANDLE printer, DriverContext* context, void* settings, void* printerData,
                            LONG capacity, WORD** list);
// The option 1 to N-1 whose name part equals the name. 1 found, 0 not.
int fav_FindPresetOption(DriverContext* context, LPCWSTR name, WORD* option);
// Builds the context's list from the index list: the favourites with their texts; one that cannot be read and a
// preset the model withdrew are left out, and setting 442 keeps naming the favourite it named (favourite 1 when
// that one was left out).
int fav_LoadFavoriteList(void* settings, void* printerData, DriverContext* context, HANDLE printer,
                         const WORD* list, FavoritesContext* favorites);
// The start of the list for a sheet: first start creates the presets, a newer driver refreshes them, then the
// list is loaded. 1 ok.
int fav_InitFavoriteList(HANDLE printer, DriverContext* context, void* settings, void* printerData,
                          FavoritesContext* favorites);
void fav_FreeFavoriteList(FavoritesContext* favorites);

// ---- Settings ----------------------------------------------------------------------------------------------------

// 1 when the two records agree in every compared setting, 0 when they differ or a read fails.
int fav_SettingsMatch(void* a, void* b, void* printerData);
int fav_IsStampSettingId(WORD id);
// ddm_CompareSettingValue for two value slots, with texts read a character at a time (they may be unaligned).
int fav_CompareSettingValues(WORD type, const void* a, const void* b);
// Brings stored settings to the current format; the conversion code (1 same, 0 converted, 2 defaults) or -1.
// Stored settings shorter than a whole record read as the defaults.
int fav_UpgradeStoredSettings(HANDLE printer, const BYTE* stored, DWORD size, void* out);

// ---- Sheet -------------------------------------------------------------------------------------------------------

// Creates the sheet's zero-filled FavoritesContext in the state; 1, 0 when memory runs out.
int fav_CreateFavoritesContext(SheetState* state);
// Frees the state's FavoritesContext with its entries; nothing without one.
void fav_DestroyFavoritesContext(SheetState* state);
FavoritesContext* fav_GetFavoritesContext(HWND pageWindow);
// At the sheet's end: keeps the last applied settings as favourite 2 when the sheet was applied, then destroys
// the context.
void fav_StoreLastAppliedSettings(SheetState* state, void* settings, void* printerData, const void* spInfo,
                                  DWORD spLength, DWORD applied);
