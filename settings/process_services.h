// Process-wide services: numbered locks, module handle and directory, the use-counted resource module,
// locale and operating-system answers, the application-record match, file mapping and service stubs.
#pragma once

#include "win/types.h"

struct ModelDatabase;

// ---- Numbered locks ----------------------------------------------------------------------------------------
// Orders in use: user interface 2 before 0, 2 before 1, 3 before 1; renderer 0 before 1, 4 before 1. Lock 1 is
// always the innermost and may be re-entered by its holder.

constexpr int SYS_LOCK_MODEL_DB = 0;   // loading and copying the model database
constexpr int SYS_LOCK_MODULE = 1;     // module handle, module directory, resource module and its use count
#if defined(MIREL_BUILD_RENDER)
constexpr int SYS_LOCK_COUNT = 8;
constexpr int SYS_LOCK_TEMP_FILES = 2;   // registry list of temporary files
constexpr int SYS_LOCK_FONT_ALIAS = 3;   // choice of the device-font alias table
constexpr int SYS_LOCK_DMA_BINDING = 4;  // binding of the data-access library
constexpr int SYS_LOCK_TIME = 5;
constexpr int SYS_LOCK_OS_VERSION = 6;
constexpr int SYS_LOCK_LOCALE = 7;
#else
constexpr int SYS_LOCK_COUNT = 7;
constexpr int SYS_LOCK_DOC_EVENTS = 2;   // list of document-event records
constexpr int SYS_LOCK_MERGE_ONCE = 3;   // once-per-process step of the merge without user interface
constexpr int SYS_LOCK_TIME = 4;
constexpr int SYS_LOCK_OS_VERSION = 5;
constexpr int SYS_LOCK_LOCALE = 6;
#endif
constexpr DWORD SYS_LOCK_SPIN_COUNT = 4000;

// 1 when the slot is initialised (now or before), 0 for a slot beyond the table or a failing system call.
int sys_InitGlobalLock(int slot);
// Enter / leave; a slot beyond the table or not initialised is skipped silently.
void sys_LockGlobal(int slot);
void sys_UnlockGlobal(int slot);
void sys_DeleteGlobalLock(int slot);
// Initialises / deletes every slot of this build (DLL attach and detach, or driver enable and disable).
void sys_InitAllGlobalLocks();
void sys_DeleteAllGlobalLocks();

// The renderer's lock of the shared glyph set (codes 0-255); present in every build, used by the renderer.
int sys_InitGlyphSetLock();
void sys_LockGlyphSet();
void sys_UnlockGlyphSet();
void sys_DeleteGlyphSetLock();

// ---- Module ------------------------------------------------------------------------------------------------

void sys_SetModuleInstance(HINSTANCE module);
HINSTANCE sys_GetModuleInstance();
constexpr DWORD SYS_MODULE_DIR_CHARS = 260;
constexpr DWORD SYS_MODULE_DIR_MIN_BYTES = SYS_MODULE_DIR_CHARS * 2;
// Copies the module directory with its trailing backslash; size in bytes, at least SYS_MODULE_DIR_MIN_BYTES
// (else 0 and nothing written). 1 on success.
int sys_GetModuleDirectory(WCHAR* buffer, DWORD sizeBytes);

// ---- Resource module ---------------------------------------------------------------------------------------

constexpr UINT SYS_RESOURCE_FILE_STRING = 32767;  // string of this DLL naming the resource file
void sys_AcquireResourceModule();
void sys_ReleaseResourceModule();
// The resource module, loaded (with a use that is kept for the process) when none is loaded; null on failure.
HMODULE sys_GetResourceModule();
HMODULE sys_GetResourceHandle();
// The use count, for diagnostics and tests.
DWORD sys_GetResourceUseCount();
// The language of the resources (string 5146, string 17 in the renderer) as a number; 1, or 0.
int sys_GetResourceLangId(WORD* langId);
// The name of user-defined paper slot `slotIndex`: string 16 (or a built-in text) followed by index + 1.
// The buffer holds USER_PAPER_NAME_CHARS characters. 1, or 0 for a null output.
constexpr int USER_PAPER_NAME_CHARS = 32 + 11;
int ddm_FormatUserPaperName(int slotIndex, WCHAR* out);

// ---- Locale ------------------------------------------------------------------------------------------------

constexpr WORD PAPER_REGION_LETTER = 1;
constexpr WORD PAPER_REGION_METRIC = 2;
constexpr BYTE COUNTRY_UNREADABLE = 254;

WORD sys_GetPaperRegion(int flag);
BYTE sys_GetCountryGroup(int flag);
BYTE sys_GetCountryFlag();
// Renderer: stores the paper region the user interface sent (1 or 2) and answers 1; 0 for other values.
int sys_SetCountryClass(int region);

// ---- Operating system --------------------------------------------------------------------------------------

int util_GetOsClass(WORD* osClass);
int util_IsWin98OrNt5OrLater(WORD* value);
int util_IsOsVersionAtLeast(DWORD major, DWORD minor);
int util_IsWinXpOrLater();
int util_IsVistaOrLater();
#if !defined(MIREL_BUILD_RENDER)
int util_IsWin8OrLater();
// 1 when the process runs in the browser's protected mode (Windows 6.0 and later), else 0.
int sys_IsIeProtectedMode();
#endif

// ---- Program and files -------------------------------------------------------------------------------------

#if !defined(MIREL_BUILD_RENDER)
// 1-based index of the first application record (type 24) matching the running program, or 0.
BYTE sys_MatchApplicationRecord(ModelDatabase* reader, ModelDatabase* linked);
// Whether an application record's name matches a program file name: equal ignoring case, or "*" followed by a
// text that occurs in the upper-cased program name.
int sys_ApplicationNameMatches(LPCWSTR recordName, LPCWSTR programName);
#endif
// Maps a whole file read-only; the view goes to both outputs, the size to the third when not null. The caller
// unmaps the view. 1, or 0.
int util_MapFileReadOnly(LPCWSTR path, const void** view, const void** viewAgain, DWORD* size);
int util_DeleteFile(LPCWSTR path);

// ---- Optional outside service, absent in this build ---------------------------------------------------------

constexpr int EXTSVC_UNAVAILABLE = -100;
constexpr int EXTSVC_EXEC_UNAVAILABLE = -101;
constexpr int EXTSVC_BAD_ARGUMENT = -1;
constexpr int EXTSVC_NO_MEMORY = -5;

int sys_ExtSvcIsTarget(const void* capabilities, LPCWSTR modelName);
int sys_ExtSvcUnavailable();
int sys_ExtSvcExecute();
int sys_ExtSvcCreateRequest(int flag, void* settings, void* printerData, void** request);
int sys_ExtSvcFreeRequest(void* request);

// ---- Placeholders of a printer step ------------------------------------------------------------------------

int util_StubFalse(HANDLE printer);
int util_StubTrue(const void* anything);

// ---- Tests -------------------------------------------------------------------------------------------------

// Forgets the process-wide caches (module directory, locale, version) and frees the resource module, as a
// fresh process would have them. Tests only.
void sys_ResetForTest();
// The locale and version part of sys_ResetForTest.
void sys_ResetLocaleCachesForTest();
