// INI profile files: sections of "key=value" lines, read and written by name.
//
// A file name without a folder names a file in the Windows folder. Files that start with the UTF-16LE byte
// order mark are read as UTF-16LE, others in the ANSI code page; a rewritten file keeps its encoding and a new
// file is written as UTF-16LE with the mark. Section and key names match case-insensitively. Every call reads
// the file afresh, so a change by another writer is seen at once.
#pragma once

#include "win/types.h"

// Copies a value, or a list, into the buffer (size in characters).
// - section null: every section name, each terminated, the list ending in an extra terminator.
// - key null: every key of the section, the same way.
// - else the value of the key, or the default (null = ""), with trailing blanks removed; a value enclosed in
//   one pair of matching quotes (' or ") loses them.
// Answer: the characters copied without the terminator. When a value is cut it is terminated within the
// buffer and the answer is size - 1; when a list is cut its last name is cut, the list ends in two
// terminators and the answer is size - 2; the last error is then ERROR_MORE_DATA. A missing file, section or
// key gives the default with ERROR_FILE_NOT_FOUND; a value found sets ERROR_SUCCESS.
WINBASEAPI DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                          DWORD size, LPCWSTR fileName);
// The value as a decimal number read from its leading digits; the default when the key is missing, 0 when
// the value does not start with a number or is below zero (as documented).
WINBASEAPI UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Every line of the section as "key=value\0...\0\0" (lines without '=' as they stand, comments left out).
// Answer: characters copied without the final terminator; size - 2 when the list was cut.
WINBASEAPI DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Every section name, "name\0...\0\0"; size - 2 when cut.
WINBASEAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Sets a key's value, creating the file and the section when missing. A null value deletes the key; a null
// key deletes the whole section. FALSE with the last error when the file cannot be written.
WINBASEAPI BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// Replaces the section's lines with "key=value\0...\0\0" (creating section and file when missing).
WINBASEAPI BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);
