// Controls of the layer itself, for which Windows has no call: the folder that holds the machine's state
// (registry, printers, jobs, drive C:) and host folders mounted at Windows paths, such as the driver folder.
//
// Windows paths resolve as follows: a path under a mounted folder maps into that host folder; a drive path
// "X:\..." maps to <root>/x/...; names match case-insensitively; no path resolves outside the root or a mount.
#pragma once

#include "win/types.h"

// Sets the root folder, creating it when missing. FALSE with the last error when it cannot be made.
WINBASEAPI BOOL plat_SetRoot(const char* hostFolder);
// The root folder in use: the last one set, else $MIREL_ROOT, else "./var", made absolute.
WINBASEAPI const char* plat_GetRoot();

// Mounts a host folder at a Windows folder path ("C:\Windows\System32\spool\drivers\x64\3").
WINBASEAPI BOOL plat_Mount(LPCWSTR windowsFolder, const char* hostFolder);
WINBASEAPI void plat_UnmountAll();

// Maps a Windows path to its host path (size protocol in bytes with the terminator). FALSE with
// ERROR_BAD_PATHNAME for a path that is not absolute or would leave its root or mount, ERROR_INSUFFICIENT_BUFFER
// when it does not fit.
WINBASEAPI BOOL plat_MapPath(LPCWSTR windowsPath, char* hostPath, DWORD capacity);
// The Windows path of a host path inside the root or a mount; FALSE with ERROR_BAD_PATHNAME otherwise.
WINBASEAPI BOOL plat_UnmapPath(const char* hostPath, LPWSTR windowsPath, DWORD capacity);

// The store file (a registry or spooler hive, host path) whose failure ended this thread's last store call, and
// the failure's code: ERROR_BADDB corrupt (the file is left as it is), ERROR_CANTREAD, ERROR_CANTWRITE (it or
// its folder cannot be written, as in a read-only root), ERROR_CANTOPEN (its lock cannot be had); a spool file
// that cannot be made is named with ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED or ERROR_FILE_EXISTS (another
// file in its place; so is a store's temporary file), one that lost a write with ERROR_DISK_FULL or
// ERROR_WRITE_FAULT, and a store or spool file or folder of the root that is a link (never followed) with
// ERROR_CANT_RESOLVE_FILENAME. 0 with an empty path when that call went well. The path is cut to fit `capacity`
// bytes, the terminator included.
WINBASEAPI DWORD plat_GetStoreFault(char* hostPath, DWORD capacity);
// The first store fault of the process (as plat_GetStoreFault words it, on any thread) since the last call, which
// forgets it: for a caller that hands the work to code that does not report its store failures (the property
// sheets) and must tell afterwards whether any was met. 0 with an empty path when none was.
WINBASEAPI DWORD plat_TakeFirstStoreFault(char* hostPath, DWORD capacity);

// Plays a whole Windows of that locale: its ANSI and OEM code pages, the user, system and UI locales, and with
// them the language of the layer's own texts (frame and message-box buttons). The layer starts as a Japanese
// Windows (0x0411, code page 932); 0x0409 plays a Western one (code page 1252). FALSE with
// ERROR_INVALID_PARAMETER for a locale the layer does not know or whose code page is not installed.
WINBASEAPI BOOL plat_SelectLocale(LCID locale);
