// Modules: driver libraries loaded by name with their entry run as Windows runs DllMain, and data files.
//
// A module's entry is the ELF entry address of the shared object (the linker's -e), called as
// BOOL entry(HINSTANCE module, DWORD reason, LPVOID reserved) on load and on the last FreeLibrary; a module
// without one (entry address 0) runs nothing. Loads as a data file run no code.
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

using DllEntryProc = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);

WINBASEAPI HMODULE LoadLibraryW(LPCWSTR name);
WINBASEAPI HMODULE LoadLibraryA(LPCSTR name);
WINBASEAPI HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
WINBASEAPI BOOL FreeLibrary(HMODULE module);
WINBASEAPI FARPROC GetProcAddress(HMODULE module, LPCSTR name);
WINBASEAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity);
WINBASEAPI DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD capacity);
WINBASEAPI HMODULE GetModuleHandleW(LPCWSTR name);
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
