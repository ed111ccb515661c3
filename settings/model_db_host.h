// What the model database reader needs from the process and the Windows layer, behind one narrow seam.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

// Loads a whole file into a new block (mdbh_Free) under lock 0. 0, 1 when it cannot be read, 4 out of memory.
[[nodiscard]] int mdbh_LoadFile(LPCWSTR path, BYTE** data, DWORD* length);
// Zero-filled blocks handed to callers; mdbh_Free takes null.
void* mdbh_Alloc(SIZE_T bytes);
void mdbh_Free(void* block);
// A new zero-terminated copy of a text (mdbh_Free); null when memory runs out.
WCHAR* mdbh_CopyText(const std::u16string& text);

// ANSI text in the system code page (up to its first NUL) to UTF-16.
std::u16string mdbh_AnsiToWide(const BYTE* text, SIZE_T length);

// String libraries: a resource file loaded as data from a full path; null when it cannot be loaded.
HMODULE mdbh_LoadStringLibrary(const std::u16string& path);
void mdbh_FreeStringLibrary(HMODULE library);
// String `id` of the library into `buffer` (at most capacity - 1 characters); the count, 0 when missing.
int mdbh_LoadString(HMODULE library, UINT id, WCHAR* buffer, int capacity);

// Process lock 0: loading of a file and the process-wide format version.
void mdbh_Lock0();
void mdbh_Unlock0();

// Locale-derived defaults (process services): paper region 1 or 2; country group and flag, 254 when the
// locale cannot be read; the language of the resources (FALSE when it cannot be read).
WORD mdbh_GetPaperRegion(int flag);
BYTE mdbh_GetCountryGroup(int flag);
BYTE mdbh_GetCountryFlag();
BOOL mdbh_GetResourceLangId(WORD* langId);
