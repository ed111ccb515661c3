// Fax temporary-file records: each temporary file of the fax user interface recorded in the user's registry with
// the window that owns it, and the clean-up of records and files left behind for seven days.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DriverContext;

constexpr DWORD FAX_TEMP_PATH_CHARS = 264;          // 263 characters and the terminator
constexpr DWORD FAX_TEMP_RECORD_BYTES = 544;
constexpr DWORD FAX_TEMP_MAX_AGE_SECONDS = 604800;  // 7 days
constexpr DWORD FAX_TEMP_NAME_CHARS = 260;          // value names longer than this are passed over
constexpr const WCHAR* FAX_TEMP_VALUE_PREFIX = u"FdrlInfo_";
constexpr DWORD FAX_TEMP_VALUE_PREFIX_CHARS = 9;
constexpr const WCHAR* FAX_TEMP_KEY_A_SUFFIX = u"Fendral\\TempFile";
constexpr const WCHAR* FAX_TEMP_KEY_B_SUFFIX = u"TempFile";
// The temporary files of the user interface ("QVF" files): the document-property file of setting 374 and the fax
// job file of setting 375, made with GetTempFileNameW in the temporary folder: "QVF", the file's number in
// hexadecimal and ".tmp". The settings hold a full path of at most 128 characters.
constexpr const WCHAR* QVF_FILE_PREFIX = u"QVF";
constexpr DWORD QVF_PATH_MAX_CHARS = 128;  // the terminator not counted

// Whether a path names a QVF file: at most QVF_PATH_MAX_CHARS characters, the temporary folder (GetTempPathW)
// followed directly by "QVF", 1-8 hexadecimal digits and ".tmp" (letters in either case), and, when something of
// that name exists, a plain file, not a folder, link or other reparse point. The path is taken as written, never
// normalised, so that no "..", second separator or other folder can lead elsewhere. The one check of every
// module that is handed such a path (fax clean-up, data-access library, renderer, user interface). 1 or 0.
int store_IsQvfTempPath(LPCWSTR path);

// A record value: "FdrlInfo_<n>", REG_BINARY.
struct FaxTempRecord {
  WCHAR path[FAX_TEMP_PATH_CHARS];
  ULONGLONG window;     // the top-level window that owns the file
  ULONGLONG instance;   // GWLP_HINSTANCE of that window at registration
};
static_assert(sizeof(FaxTempRecord) == FAX_TEMP_RECORD_BYTES);
static_assert(offsetof(FaxTempRecord, window) == 528 && offsetof(FaxTempRecord, instance) == 536);

// What the clean-up asks about windows. The user-interface module, which has the window functions, installs
// IsWindow, GetParent and GetWindowLongPtrW(GWLP_HINSTANCE) here when it starts. Until then every recorded window
// counts as alive (no file is deleted for its owner being gone) and a window is its own top level.
struct FaxWindowOps {
  BOOL (*isWindow)(HWND window);
  HWND (*getParent)(HWND window);
  HINSTANCE (*getInstance)(HWND window);
};
// Installs the window queries (null restores the default).
void store_SetFaxWindowOps(const FaxWindowOps* ops);

// Cleans keys A and B, then records the file under key B for the top-level ancestor of the window, unless a
// record with the same path (case ignored), window and instance exists. The record takes the first free name
// "FdrlInfo_<n>", n from 1. Nothing is reported; a failure leaves the registry as it was.
void store_RegisterFaxTempFile(DriverContext* context, HWND window, LPCWSTR path, DWORD unused);
// Cleans key A (root A + "Fendral\TempFile") and key B (root B + "TempFile"); with both roots null the roots come
// from the model database (header items 30 and 33). Nothing happens without a context and a root.
void store_CleanFaxTempFiles(DriverContext* context, LPCWSTR rootA, LPCWSTR rootB);
// Cleans one key of HKEY_CURRENT_USER (opened, never created): a record whose file is gone is dropped; a record
// whose window is gone and whose file was last written seven days ago or more is dropped with its file, which is
// deleted only when it is a QVF file (store_IsQvfTempPath; never through a link). A file that exists
// but cannot be looked at is not gone. Answers the number of records dropped.
int store_CleanFaxTempKey(LPCWSTR keyPath);
