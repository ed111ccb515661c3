// Paper margins: printer-wide list, per-user values with their machine-wide seed, and the orientation orders.
// The renderer reaches these stores through the data-access library only, so its build leaves them out.
#include "settings/paper_margins.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/user_store.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

// Stride of the stored array: the loader divides the stored size by it to get the count, and
// appending and saving multiply by it to get the block size.
constexpr DWORD kEntryBytes = sizeof(PaperMarginEntry);
constexpr DWORD kNameChars = 16;  // a u32 in decimal and the terminator
constexpr WORD kUserRootItem = 1;  // which root of mdb_GetUserRegistryPath: header item 33

// Position in the caller's order of each stored position, per orientation (1 portrait, 2 landscape). Both
// permutations are their own inverse, so one table serves both directions.
static constexpr int kCallerOfStored[2][MARGIN_SIDES] = {
    {0, 1, 3, 2},
    {2, 3, 0, 1},
};
// Passing this check also proves that no row repeats a position, so the scattered write in
// store_ConvertMarginOrder fills every element of its uninitialised buffer. In the landscape row,
// for example, 0 leads to 2 and 2 leads back to 0.
static_assert([] {
  for (const auto& row : kCallerOfStored)
    for (int i = 0; i < MARGIN_SIDES; ++i)
      if (row[row[i]] != i) return false;
  return true;
}());

bool OrientationOk(int orientation) { return orientation == MARGIN_PORTRAIT || orientation == MARGIN_LANDSCAPE; }

// Builds the registry value name of a paper; reading and writing per-user values must both use it,
// or a stored value is not found again. A WORD has at most five digits (65535), so the name fits
// the buffer.
void ValueName(WORD paperId, WCHAR (&name)[kNameChars])
{
  // "%u" of the paper id.
  char digits[kNameChars] = {};
  const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(paperId));
  // Running up to and including n copies the terminator too. Widening each char is enough because
  // decimal digits are ASCII.
  for (int i = 0; i <= n && i < static_cast<int>(kNameChars); ++i) name[i] = static_cast<WCHAR>(digits[i]);
}

// Opens the machine-wide seed key (root text directly followed by "Paper Margin"); null when absent.
HKEY OpenSeed(LPCWSTR root)
{
  // Building a string from a null pointer is undefined, so a null root simply means that there is
  // no seed.
  if (root == nullptr) return nullptr;
  // No separator is inserted, so the root text has to bring its own trailing backslash; without
  // one the subkey name would merge with the last key name of the root.
  const std::u16string path = std::u16string(root) + MARGIN_SUBKEY;
  HKEY seed = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &seed) != ERROR_SUCCESS) return nullptr;
  return seed;
}

// Grows the array by one entry; false when memory runs out (the list stays as it was).
bool Append(PaperMarginList* list, const PaperMarginEntry& entry)
{
  // Keeps the byte count below from wrapping a DWORD: with 20-byte entries the largest count let
  // through is 214748362, and one more entry makes 4294967260 bytes, still under the limit of
  // 4294967295.
  if (list->count >= std::numeric_limits<DWORD>::max() / kEntryBytes - 1) return false;
  const DWORD bytes = (list->count + 1) * kEntryBytes;
  auto* grown = static_cast<PaperMarginEntry*>(GlobalAlloc(GPTR, bytes));
  if (grown == nullptr) return false;
  if (list->count != 0 && list->entries != nullptr) std::memcpy(grown, list->entries, list->count * kEntryBytes);
  std::memcpy(grown + list->count, &entry, kEntryBytes);
  // The old array goes only after the new one is complete, which is why a failed allocation leaves
  // the list usable. Pointers that FindEntry returned earlier are invalid from here on.
  if (list->entries != nullptr) GlobalFree(list->entries);
  list->entries = grown;
  list->count += 1;
  list->bytes = bytes;
  return true;
}

// Linear search where the first match wins, so a later duplicate of the same paper in the stored
// array is kept but not seen by lookups. The result points into the list's array and must not
// outlive it.
const PaperMarginEntry* FindEntry(const PaperMarginList* list, WORD paperId)
{
  if (list == nullptr || list->entries == nullptr) return nullptr;
  for (DWORD i = 0; i < list->count; ++i)
    if (list->entries[i].paperId == paperId) return &list->entries[i];
  return nullptr;
}

}  // namespace

// ---- Printer-wide list -----------------------------------------------------------------------------------------

PaperMarginList* store_LoadPaperMargins(HANDLE printer)
{
  // GPTR zeroes the block, so the list is already a valid empty one (null entries, count 0) and
  // can be returned at any point below.
  auto* list = static_cast<PaperMarginList*>(GlobalAlloc(GPTR, sizeof(PaperMarginList)));
  if (list == nullptr) return nullptr;
  DWORD size = 0;
  // The call with a null buffer only asks for the size. A null printer, a missing value or less
  // than one whole entry all end as the empty list.
  if (printer == nullptr || !store_GetChunkedData(printer, STORE_KIND_PAPER_MARGINS, nullptr, &size) ||
      size < kEntryBytes)
    return list;
  void* data = GlobalAlloc(GPTR, size);
  if (data == nullptr) {
    GlobalFree(list);
    return nullptr;
  }
  DWORD read = size;
  // The value may change between the size query and this read; a different length counts as
  // unreadable instead of giving half-old data.
  if (!store_GetChunkedData(printer, STORE_KIND_PAPER_MARGINS, data, &read) || read != size) {
    GlobalFree(data);
    return list;  // unreadable: empty
  }
  // Trailing bytes short of a whole entry are no entry.
  const DWORD count = size / kEntryBytes;
  // The entries get a block of their own, cut to whole entries: 50 stored bytes give a count of 2
  // and a 40-byte block, and the last 10 bytes are dropped.
  auto* entries = static_cast<PaperMarginEntry*>(GlobalAlloc(GPTR, count * kEntryBytes));
  if (entries == nullptr) {
    GlobalFree(data);
    GlobalFree(list);
    return nullptr;
  }
  std::memcpy(entries, data, count * kEntryBytes);
  GlobalFree(data);
  list->entries = entries;
  list->count = count;
  list->bytes = count * kEntryBytes;
  return list;
}

int store_SavePaperMargins(HANDLE printer, const PaperMarginList* list)
{
  // An empty list is refused, so saving cannot be used to clear the stored array;
  // store_ResetPaperMargins deletes it instead.
  if (list == nullptr || list->entries == nullptr || list->count == 0) return MARGIN_ERR_BAD;
  // Comparing by division keeps the multiplication below from wrapping and holds the value within
  // what the chunked store takes.
  if (list->count > STORE_MAX_CHUNKED_BYTES / kEntryBytes) return MARGIN_ERR_WRITE;
  return store_PutChunkedData(printer, list->entries, list->count * kEntryBytes, STORE_KIND_PAPER_MARGINS)
             ? MARGIN_OK
             : MARGIN_ERR_WRITE;
}

int store_FreePaperMargins(PaperMarginList* list)
{
  if (list == nullptr) return MARGIN_ERR_NOT_FOUND;
  // The array has to go first, because its only pointer lives in the list block.
  if (list->entries != nullptr) GlobalFree(list->entries);
  GlobalFree(list);
  return MARGIN_OK;
}

int store_GetPaperMarginEntry(HANDLE /*printer*/, const PaperMarginList* list, WORD paperId,
                              LONG margins[MARGIN_SIDES])
{
  const PaperMarginEntry* entry = FindEntry(list, paperId);
  // A null list also ends here, since FindEntry returns null for it. The output is left untouched
  // on failure.
  if (entry == nullptr || margins == nullptr) return MARGIN_ERR_NOT_FOUND;
  std::memcpy(margins, entry->margins, sizeof entry->margins);
  return MARGIN_OK;
}

int store_PutPaperMarginEntry(HANDLE /*printer*/, PaperMarginList* list, WORD paperId,
                              const LONG margins[MARGIN_SIDES])
{
  if (list == nullptr || margins == nullptr) return MARGIN_ERR_NOT_FOUND;
  // Casting const away is sound because the list itself came in as non-const. A replaced entry
  // keeps its place in the array, so the saved order does not change.
  if (auto* entry = const_cast<PaperMarginEntry*>(FindEntry(list, paperId))) {
    std::memcpy(entry->margins, margins, sizeof entry->margins);
    return MARGIN_OK;
  }
  PaperMarginEntry entry{};
  entry.paperId = paperId;
  std::memcpy(entry.margins, margins, sizeof entry.margins);
  return Append(list, entry) ? MARGIN_OK : MARGIN_ERR_NOT_FOUND;
}

int store_GetListMarginsOriented(HANDLE printer, WORD paperId, LONG margins[MARGIN_SIDES],
                                 const PaperMarginList* list, int orientation)
{
  // Checked before the lookup so that a bad orientation gives -5 even for a paper that is not in
  // the list.
  if (!OrientationOk(orientation)) return MARGIN_ERR_BAD;
  LONG stored[MARGIN_SIDES];
  const int found = store_GetPaperMarginEntry(printer, list, paperId, stored);
  if (found != MARGIN_OK) return found;
  return store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, margins);
}

int store_SetPaperMarginEntry(HANDLE printer, WORD paperId, const LONG margins[MARGIN_SIDES], PaperMarginList* list,
                              int orientation)
{
  if (margins == nullptr) return MARGIN_ERR_NOT_FOUND;
  LONG caller[MARGIN_SIDES];
  // store_ConvertMarginOrder takes both arrays as non-const because it serves both directions, so
  // the const input is copied first.
  std::memcpy(caller, margins, sizeof caller);
  LONG stored[MARGIN_SIDES];
  const int converted = store_ConvertMarginOrder(MARGIN_TO_STORED, orientation, stored, caller);
  if (converted != MARGIN_OK) return converted;
  return store_PutPaperMarginEntry(printer, list, paperId, stored);
}

int store_GetDefaultPaperMargins(LONG margins[MARGIN_SIDES])
{
  if (margins == nullptr) return MARGIN_ERR_BAD;
  for (int i = 0; i < MARGIN_SIDES; ++i) margins[i] = MARGIN_DEFAULT;
  return MARGIN_OK;
}

int store_GetDefaultMarginsOriented(LONG margins[MARGIN_SIDES], int orientation)
{
  if (!OrientationOk(orientation)) return MARGIN_ERR_BAD;
  LONG stored[MARGIN_SIDES];
  (void)store_GetDefaultPaperMargins(stored);
  return store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, margins);
}

// Worked example with caller order (10, 20, 30, 40): portrait stores (10, 20, 40, 30) and
// landscape stores (30, 40, 10, 20). Converting back with the same orientation restores the input;
// with the other orientation it does not, so callers must pass the same one both ways.
int store_ConvertMarginOrder(int direction, int orientation, LONG stored[MARGIN_SIDES], LONG caller[MARGIN_SIDES])
{
  if (!OrientationOk(orientation) || stored == nullptr || caller == nullptr) return MARGIN_ERR_BAD;
  const int* order = kCallerOfStored[orientation - 1];
  // Collecting into a local buffer lets both parameters name the same array without overwriting
  // values still to be read.
  LONG out[MARGIN_SIDES];
  if (direction == MARGIN_TO_STORED) {
    for (int i = 0; i < MARGIN_SIDES; ++i) out[i] = caller[order[i]];
    std::memcpy(stored, out, sizeof out);
  } else if (direction == MARGIN_FROM_STORED) {
    for (int i = 0; i < MARGIN_SIDES; ++i) out[order[i]] = stored[i];
    std::memcpy(caller, out, sizeof out);
  } else {
    return MARGIN_ERR_BAD;
  }
  return MARGIN_OK;
}

// ---- Per user ------------------------------------------------------------------------------------------------------

int store_GetUserSubkeyPath(HANDLE printer, DriverContext* context, LPCWSTR subkey, WCHAR* path, DWORD capacity)
{
  if (printer == nullptr || context == nullptr || context->model == nullptr || path == nullptr) return 0;
  WCHAR* root = nullptr;
  if (mdb_GetUserRegistryPath(context->model, kUserRootItem, &root) != MDB_OK || root == nullptr) return 0;
  BYTE id[STORE_PRINTER_ID_BYTES];
  // A fresh id is written and then read back, so the path is built from what the store really
  // holds and the next call finds the same key. If any of the three steps fails, there is no path.
  bool ok = store_ReadPrinterId(printer, id) == 1 ||
            (store_MakePrinterId(printer, id) == 1 && store_WritePrinterId(printer, id) == 1 &&
             store_ReadPrinterId(printer, id) == 1);
  // An empty root is refused, and the result is kept in ok so that the root block is freed on both
  // outcomes.
  ok = ok && root[0] != 0 && store_BuildUserKeyPath(root, id, subkey, path, capacity) == 1;
  mdb_FreeBlock(root);
  return ok ? 1 : 0;
}

int store_OpenUserMarginKey(HANDLE printer, DriverContext* context, LPCWSTR root, HKEY* key, WCHAR** path)
{
  if (key == nullptr) return MARGIN_ERR_NOT_FOUND;
  *key = nullptr;
  if (path != nullptr) *path = nullptr;
  WCHAR keyPath[STORE_KEY_PATH_CHARS] = {};
  if (!store_GetUserSubkeyPath(printer, context, MARGIN_SUBKEY, keyPath, STORE_KEY_PATH_CHARS))
    return MARGIN_ERR_NOT_FOUND;
  HKEY opened = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &opened, &disposition) != ERROR_SUCCESS)
    return MARGIN_ERR_NO_KEY;
  // Only a key created just now is seeded; an existing key is the user's own and is not
  // overwritten by the machine-wide values.
  if (disposition == REG_CREATED_NEW_KEY) {
    if (HKEY seed = OpenSeed(root)) {
      // A partly copied seed still leaves a usable key; what was copied stays.
      (void)store_CopyRegistryTree(opened, seed);
      RegCloseKey(seed);
    }
  }
  if (path != nullptr) {
    const size_t bytes = (std::char_traits<char16_t>::length(keyPath) + 1) * sizeof(WCHAR);
    *path = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
    if (*path == nullptr) {
      // The caller gets no handle in this case, so it is closed here and *key stays null. The key
      // itself remains in the registry.
      RegCloseKey(opened);
      return MARGIN_ERR_PATH_MEMORY;
    }
    std::memcpy(*path, keyPath, bytes);
  }
  *key = opened;
  return MARGIN_OK;
}

int store_ReadUserPaperMargin(HANDLE printer, DriverContext* context, LPCWSTR root, WORD paperId,
                              LONG margins[MARGIN_SIDES])
{
  if (margins == nullptr) return MARGIN_ERR_READ;
  HKEY key = nullptr;
  // Opening creates and seeds a missing key, so even a read can write to the registry, and a
  // seeded value is already visible to the first read.
  const int opened = store_OpenUserMarginKey(printer, context, root, &key, nullptr);
  if (opened != MARGIN_OK) return opened;
  WCHAR name[kNameChars];
  ValueName(paperId, name);
  UserMarginValue value{};
  DWORD type = 0;
  DWORD bytes = sizeof value;
  const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  RegCloseKey(key);
  // A value longer than the structure makes the query fail, and a shorter one is caught by the
  // byte count, so partly filled margins are not returned. The paper id inside the value is not
  // compared with the one asked for.
  if (rc != ERROR_SUCCESS || type != REG_BINARY || bytes != sizeof value) return MARGIN_ERR_READ;
  std::memcpy(margins, value.margins, sizeof value.margins);
  return MARGIN_OK;
}

int store_WriteUserPaperMargin(HANDLE printer, DriverContext* context, WORD paperId, const LONG margins[MARGIN_SIDES],
                               LPCWSTR root, int orientation)
{
  if (margins == nullptr) return MARGIN_ERR_BAD;
  UserMarginValue value{};
  value.paperId = paperId;
  LONG caller[MARGIN_SIDES];
  std::memcpy(caller, margins, sizeof caller);
  // Converting before the key is opened means that a bad orientation returns without creating a
  // key.
  const int converted = store_ConvertMarginOrder(MARGIN_TO_STORED, orientation, value.margins, caller);
  if (converted != MARGIN_OK) return converted;
  HKEY key = nullptr;
  const int opened = store_OpenUserMarginKey(printer, context, root, &key, nullptr);
  if (opened != MARGIN_OK) return opened;
  WCHAR name[kNameChars];
  ValueName(paperId, name);
  const LONG rc = RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? MARGIN_OK : MARGIN_ERR_WRITE;
}

int store_ReadUserMarginsOriented(HANDLE printer, DriverContext* context, WORD paperId, LONG margins[MARGIN_SIDES],
                                  LPCWSTR root, int orientation)
{
  if (!OrientationOk(orientation)) return MARGIN_ERR_BAD;
  LONG stored[MARGIN_SIDES];
  const int read = store_ReadUserPaperMargin(printer, context, root, paperId, stored);
  if (read != MARGIN_OK) return read;
  return store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, margins);
}

int store_ResetPaperMargins(HANDLE printer, DriverContext* context, int perUser, LPCWSTR root)
{
  // Only the low byte of the flag counts: 0x100 still means the printer-wide list, 0x101 the
  // user's key.
  if ((perUser & 0xFF) == 0)
    return store_DeleteChunkedData(printer, STORE_KIND_PAPER_MARGINS) ? MARGIN_OK : MARGIN_ERR_NOT_FOUND;
  HKEY key = nullptr;
  WCHAR* path = nullptr;
  const int opened = store_OpenUserMarginKey(printer, context, root, &key, &path);
  if (opened != MARGIN_OK) return opened;
  // The handle is closed before its key is deleted; the path copy is what the remaining steps work
  // with.
  RegCloseKey(key);
  (void)store_DeleteRegistryTree(HKEY_CURRENT_USER, path);
  HKEY fresh = nullptr;
  // Making the key again directly, not through store_OpenUserMarginKey, keeps it empty: the next
  // open finds an existing key and does not seed it, so lookups then fall back to the list or the
  // defaults.
  const LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &fresh, nullptr);
  GlobalFree(path);
  if (rc != ERROR_SUCCESS) return MARGIN_ERR_NO_KEY;
  RegCloseKey(fresh);
  return MARGIN_OK;
}

int store_GetPaperMargins(HANDLE printer, DriverContext* context, WORD paperId, LONG margins[MARGIN_SIDES],
                          LPCWSTR root, const PaperMarginList* list, int perUserFirst, int orientation)
{
  if (!OrientationOk(orientation) || margins == nullptr) return MARGIN_ERR_BAD;
  // Any failure here, be it no key, no value or a wrong size, just moves on to the next source;
  // the error code is not reported.
  if (perUserFirst && store_ReadUserMarginsOriented(printer, context, paperId, margins, root, orientation) == MARGIN_OK)
    return MARGIN_OK;
  // A null list counts as a miss, so a caller without a loaded list gets the defaults.
  if (store_GetListMarginsOriented(printer, paperId, margins, list, orientation) == MARGIN_OK) return MARGIN_OK;
  return store_GetDefaultMarginsOriented(margins, orientation);
}

