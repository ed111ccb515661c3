// Paper margins per paper: the printer-wide "PaperMarginArray" list, the per-user "Paper Margin" values seeded
// from the machine-wide copy, and the conversion between the stored order and the caller's orientation order.
#pragma once

#include <cstddef>

#include "win/registry.h"
#include "win/types.h"

struct DriverContext;

// Result codes.
constexpr int MARGIN_OK = 1;
constexpr int MARGIN_ERR_NO_KEY = -1;        // the per-user key cannot be created
constexpr int MARGIN_ERR_READ = -2;          // the per-user value cannot be read
constexpr int MARGIN_ERR_WRITE = -3;
constexpr int MARGIN_ERR_PATH_MEMORY = -4;   // no memory for the path copy
constexpr int MARGIN_ERR_BAD = -5;           // bad orientation or direction, or an empty list
constexpr int MARGIN_ERR_NOT_FOUND = -100;   // not found, no memory or no key path

constexpr LONG MARGIN_DEFAULT = 46;          // 0.1 mm, every side
constexpr int MARGIN_SIDES = 4;
constexpr int MARGIN_PORTRAIT = 1;
constexpr int MARGIN_LANDSCAPE = 2;
constexpr int MARGIN_TO_STORED = 1;
constexpr int MARGIN_FROM_STORED = 2;

constexpr const WCHAR* MARGIN_SUBKEY = u"Paper Margin";

// An element of "PaperMarginArray". Paper ids are unsigned 16-bit codes everywhere.
struct PaperMarginEntry {
  WORD paperId;
  WORD padding;                  // zero when the driver appends an entry
  LONG margins[MARGIN_SIDES];    // stored order
};
static_assert(sizeof(PaperMarginEntry) == 20);
static_assert(offsetof(PaperMarginEntry, margins) == 4);

// The printer-wide list in memory; the list and its array are global blocks freed by store_FreePaperMargins.
struct PaperMarginList {
  PaperMarginEntry* entries;
  DWORD bytes;   // 20 per entry
  DWORD count;
};

// A per-user value, named by the paper id in decimal.
struct UserMarginValue {
  DWORD paperId;
  LONG margins[MARGIN_SIDES];    // stored order
};
static_assert(sizeof(UserMarginValue) == 20);
static_assert(offsetof(UserMarginValue, margins) == 4);

// ---- Printer-wide list -----------------------------------------------------------------------------------------

// A new list from "PaperMarginArray" (count = stored bytes / 20); a missing or unreadable value gives an empty
// list. Null only when memory runs out.
PaperMarginList* store_LoadPaperMargins(HANDLE printer);
// Writes the entries as "PaperMarginArray". 1, -3 write failed, -5 empty list.
[[nodiscard]] int store_SavePaperMargins(HANDLE printer, const PaperMarginList* list);
// 1, or -100 for null.
int store_FreePaperMargins(PaperMarginList* list);
// The first entry of the paper, in stored order. 1, or -100.
[[nodiscard]] int store_GetPaperMarginEntry(HANDLE printer, const PaperMarginList* list, WORD paperId,
                                            LONG margins[MARGIN_SIDES]);
// Replaces the paper's first entry or appends one. 1, or -100 for a null list or when memory runs out.
[[nodiscard]] int store_PutPaperMarginEntry(HANDLE printer, PaperMarginList* list, WORD paperId,
                                            const LONG margins[MARGIN_SIDES]);
// The same in the caller's order of the orientation (-5 for another orientation).
[[nodiscard]] int store_GetListMarginsOriented(HANDLE printer, WORD paperId, LONG margins[MARGIN_SIDES],
                                               const PaperMarginList* list, int orientation);
[[nodiscard]] int store_SetPaperMarginEntry(HANDLE printer, WORD paperId, const LONG margins[MARGIN_SIDES],
                                            PaperMarginList* list, int orientation);

// 46 on every side. 1 (-5 for a bad orientation or null output).
int store_GetDefaultPaperMargins(LONG margins[MARGIN_SIDES]);
int store_GetDefaultMarginsOriented(LONG margins[MARGIN_SIDES], int orientation);
// Direction 1 fills `stored` from `caller`, 2 the other way. Portrait stores (c1, c2, c4, c3), landscape
// (c3, c4, c1, c2). 1, or -5.
int store_ConvertMarginOrder(int direction, int orientation, LONG stored[MARGIN_SIDES], LONG caller[MARGIN_SIDES]);

// ---- Per user ------------------------------------------------------------------------------------------------------

// The path of the printer's per-user key (model root of header item 33 and the printer id, made and stored when
// missing) with the subkey; 1, or 0 when no root or id can be had or the path does not fit.
[[nodiscard]] int store_GetUserSubkeyPath(HANDLE printer, DriverContext* context, LPCWSTR subkey, WCHAR* path,
                                          DWORD capacity);
// Opens the user's "Paper Margin" key of the printer; a new key receives a copy of the machine-wide seed
// (HKLM \ root text + "Paper Margin") when that exists. The key is the caller's to close; the path (optional) a
// global block (GlobalFree). 1, -100 no key path, -1 key not creatable, -4 no memory for the path copy.
[[nodiscard]] int store_OpenUserMarginKey(HANDLE printer, DriverContext* context, LPCWSTR root, HKEY* key,
                                          WCHAR** path);
// The value of the paper (exactly 20 bytes of REG_BINARY) in stored order. 1, -2, or the open's code.
[[nodiscard]] int store_ReadUserPaperMargin(HANDLE printer, DriverContext* context, LPCWSTR root, WORD paperId,
                                            LONG margins[MARGIN_SIDES]);
// Stores the caller-order margins of the paper for the user. 1, -3, -5 or the open's code.
[[nodiscard]] int store_WriteUserPaperMargin(HANDLE printer, DriverContext* context, WORD paperId,
                                             const LONG margins[MARGIN_SIDES], LPCWSTR root, int orientation);
[[nodiscard]] int store_ReadUserMarginsOriented(HANDLE printer, DriverContext* context, WORD paperId,
                                                LONG margins[MARGIN_SIDES], LPCWSTR root, int orientation);
// Per user (low byte of the flag set): the user's key is opened (seeded when new), deleted and made again
// empty; 1 or the open's code. Printer-wide: deletes "PaperMarginArray"; 1, or -100.
[[nodiscard]] int store_ResetPaperMargins(HANDLE printer, DriverContext* context, int perUser, LPCWSTR root);
// The margins to use in the caller's order: the user's value when asked first and readable, else the list's
// entry, else 46 everywhere. 1, or -5 for a bad orientation.
[[nodiscard]] int store_GetPaperMargins(HANDLE printer, DriverContext* context, WORD paperId,
                                        LONG margins[MARGIN_SIDES], LPCWSTR root, const PaperMarginList* list,
                                        int perUserFirst, int orientation);
