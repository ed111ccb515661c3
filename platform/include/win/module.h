// Modules: driver libraries loaded by name with their entry run as Windows runs DllMain, and data files.
//
// A module's entry is the ELF entry address of the shared object (the linker's -e), called as
// BOOL entry(HINSTANCE module, DWORD reason, LPVOID reserved) on load and on the last FreeLibrary; a module
// without one (entry address 0) runs nothing. Loads as a data file run no code.
//
// Where a name is looked for:
//   - a bare name ("mireldm.dll"; without an extension ".dll" is understood): the driver folder ($MIREL_DRIVER_DIR, else the host folder mounted at the
//     driver path), then the system folder (C:\Windows\System32 as mapped), then, for a data-file load only,
//     the working folder; code is never taken from the working folder;
//   - a Windows path ("C:\...", "\\..."): mapped with plat_MapPath; a rooted path without a drive that no mount
//     maps ("\work\build\x.so") and a host path ("/work/build/x.so") name the host file itself;
//   - a name ending ".dll" that names no file is tried again with ".so" in its place.
// The same file loaded twice answers the same handle with one more use; the entry runs with
// DLL_PROCESS_ATTACH on the first load (FALSE from it: DLL_PROCESS_DETACH runs, the load fails with
// ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH on the last FreeLibrary. A data-file load of a module
// already loaded as code shares that module. Errors: ERROR_MOD_NOT_FOUND (no such file),
// ERROR_BAD_EXE_FORMAT (neither a shared object nor a resource container, or a broken container).
// GetProcAddress takes an export's name or, as MAKEINTRESOURCE(n), its ordinal: the module's ordinal table (the
// section ".mirel.ordinals" that the build writes from the export list) names the export; a module without
// one, or with a damaged one, has no ordinals. Both fail with ERROR_PROC_NOT_FOUND.
// GetModuleFileNameW answers the Windows path of the file (plat_UnmapPath), else the host path written with
// backslashes; a capacity too small gets the path cut and terminated, ERROR_INSUFFICIENT_BUFFER and the
// capacity as the result.
#pragma once

#include "win/types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

using DllEntryProc = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);

WINBASEAPI HMODULE LoadLibraryW(LPCWSTR name);
WINBASEAPI HMODULE LoadLibraryA(LPCSTR name);
WINBASEAPI HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// The ANSI forms take the name in the process's ANSI code page.
WINBASEAPI HMODULE LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);
WINBASEAPI BOOL FreeLibrary(HMODULE module);
WINBASEAPI FARPROC GetProcAddress(HMODULE module, LPCSTR name);
WINBASEAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity);
WINBASEAPI DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD capacity);
WINBASEAPI HMODULE GetModuleHandleW(LPCWSTR name);

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;
// The module by name (as GetModuleHandleW) or, with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, the code module that
// holds the address passed in `name` (the program for an address of the program). One more use unless
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT; a pinned module is never unloaded. FALSE with a null handle and
// ERROR_MOD_NOT_FOUND when no module of this layer holds the address or has the name; ERROR_INVALID_PARAMETER
// for a null output.
WINBASEAPI BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
WINBASEAPI BOOL DisableThreadLibraryCalls(HMODULE module);

// Activation contexts (common controls version 6): accepted and ignored.
struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};
WINBASEAPI HANDLE CreateActCtxW(const ACTCTXW* context);
WINBASEAPI void ReleaseActCtx(HANDLE context);
WINBASEAPI BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
WINBASEAPI BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
