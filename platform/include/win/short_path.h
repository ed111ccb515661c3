// Short path names. The layer's file system keeps no 8.3 names, so the short form of an existing path is the
// path itself, as on a volume where short names are turned off.
#pragma once

#include "win/types.h"

// Size protocol in characters: the length written without the terminator, or, when the capacity is too small,
// the size needed with it (nothing written). 0 with the last error when the path does not exist
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND) or is null (ERROR_INVALID_PARAMETER). The long and short
// buffers may be the same.
WINBASEAPI DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD capacity);
