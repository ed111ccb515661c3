// File primitives of the renderer and its temporary file names.
#pragma once

#include "win/types.h"

constexpr DWORD UTIL_FILE_CREATE_ALWAYS = 1;  // else open always
constexpr DWORD UTIL_FILE_READ_ONLY = 2;      // else read and write
constexpr DWORD UTIL_TEMP_PATH_CHARS = 260;

// CreateFileW without sharing: create always or open always, read only or read/write. INVALID_HANDLE_VALUE
// for a null name or a failure.
HANDLE util_OpenFile(LPCWSTR name, DWORD flags);
// 1 closed; 0 for INVALID_HANDLE_VALUE or a failure.
int util_CloseFile(HANDLE file);
// One ReadFile / WriteFile at the current position. 1 ok (a count of 0 does nothing and succeeds); 0 for an
// invalid handle, a null buffer or a failure, with *done 0 on failure.
int util_ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* done);
int util_WriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* done);
// Moves to offset from the beginning / to the end; the new position or -1.
LONGLONG util_SeekFile(HANDLE file, LONGLONG offset);
LONGLONG util_SeekFileEnd(HANDLE file);

// A new temporary file name (the empty file is created) of UTIL_TEMP_PATH_CHARS characters: in the temporary
// folder, else the Windows, system or current folder; never a fixed name shared by every job. Prefix null:
// "QVP". 1, or 0 for a null buffer or when no folder takes a file (the path is then empty).
int util_MakeTempFileNameEx(LPWSTR path, LPCWSTR prefix);
int util_MakeTempFileName(LPWSTR path);
// 1 when path names one of the files util_MakeTempFileName makes with the default prefix: "QVP<hex>.TMP"
// directly inside one of the folders it tries, written as a plain full path.
int util_IsOwnTempFileName(LPCWSTR path);
