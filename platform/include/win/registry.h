// The registry: predefined root keys, key handles with access rights, values of every common type, persisted
// under the spool root and shared by threads and processes.
//
// Every function answers a LONG Windows error code (ERROR_SUCCESS on success) and leaves the last error alone.
// Names of keys and values are case-insensitive and keep the case they were created with. Value names are
// at most 16383 characters, key names at most 255 characters per path element. Enumeration order is the
// order of creation; deleting an entry shifts the indices of the entries after it.
//
// Storage: HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (the machine's SOFTWARE\Classes) live in
// <root>/registry/machine.hive, HKEY_CURRENT_USER in <root>/registry/user-<name>.hive for the current user's
// name, and HKEY_USERS\<name> is the same hive as HKEY_CURRENT_USER for that user.
#pragma once

#include "win/types.h"
#include "win/records.h"

// Predefined keys, sign-extended as on 64-bit Windows.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u)))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u)))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u)))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003u)))))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Key access rights (the standard-rights parts are spelled as numbers so that this header stands alone).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM KEY_READ = 0x00020019;     // read control | query | enumerate | notify
constexpr REGSAM KEY_WRITE = 0x00020006;    // read control | set value | create subkey
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;  // standard rights required | every key right

// RegCreateKeyEx options and dispositions.
constexpr DWORD REG_OPTION_RESERVED = 0x00000000;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
constexpr DWORD REG_OPTION_VOLATILE = 0x00000001;
constexpr DWORD REG_OPTION_CREATE_LINK = 0x00000002;
constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x00000004;
constexpr DWORD REG_OPTION_OPEN_LINK = 0x00000008;
constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002;

// RegGetValue type filters and flags.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Limits of names, in characters without the terminator.
constexpr DWORD REG_MAX_KEY_NAME = 255;
constexpr DWORD REG_MAX_VALUE_NAME = 16383;

// Error codes of the registry that the base list lacks.
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

// Opens an existing key; *result is null on failure. A null or empty subkey opens a new handle on `key`.
WINBASEAPI LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
WINBASEAPI LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
WINBASEAPI LONG RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
// Opens a key, creating it and any missing parents; *disposition (optional) tells which happened. The class
// and the security attributes are accepted and not kept.
WINBASEAPI LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                REGSAM access, const void* securityAttributes, PHKEY result, LPDWORD disposition);
WINBASEAPI LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                REGSAM access, const void* securityAttributes, PHKEY result, LPDWORD disposition);
WINBASEAPI LONG RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
WINBASEAPI LONG RegCloseKey(HKEY key);
// Writes the hive to disk now (every change is written at once anyway).
WINBASEAPI LONG RegFlushKey(HKEY key);

// Size protocol: *type (optional) receives the type; with null data *bytes receives the size; data too small
// answers ERROR_MORE_DATA with the needed size in *bytes. A missing value answers ERROR_FILE_NOT_FOUND.
// The A form answers string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in the ANSI code page.
WINBASEAPI LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD bytes);
WINBASEAPI LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD bytes);
// Reads a value of `key` or of its subkey, filtered by the RRF_RT_* bits of `flags`: a type outside the filter
// answers ERROR_UNSUPPORTED_TYPE. String values are terminated in the output; REG_EXPAND_SZ is answered as
// stored (no environment expansion). Size protocol as RegQueryValueExW.
WINBASEAPI LONG RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                             LPDWORD bytes);
// Stores a value (null or empty name: the key's default value) as given, whatever its type: as on Windows, the
// size is not checked against the type. Null data with a non-zero size, or more than 16 MiB, answers
// ERROR_INVALID_PARAMETER. The A form converts string data from the ANSI code page.
WINBASEAPI LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD bytes);
WINBASEAPI LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD bytes);
// Stores a REG_SZ as the default value of a subkey (created when missing).
WINBASEAPI LONG RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD bytes);
WINBASEAPI LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED while it has any, ERROR_FILE_NOT_FOUND
// when missing). Handles still open on a deleted key answer ERROR_KEY_DELETED.
WINBASEAPI LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
WINBASEAPI LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved);
// Deletes a subkey with all its subkeys and values; with a null subkey, empties `key` itself.
WINBASEAPI LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// Enumeration: *nameChars holds the capacity in characters including the terminator and receives the length
// without it. A name that does not fit answers ERROR_MORE_DATA; past the end answers ERROR_NO_MORE_ITEMS.
WINBASEAPI LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                              LPWSTR keyClass, LPDWORD classChars, FILETIME* lastWriteTime);
WINBASEAPI LONG RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameChars);
// As RegEnumKeyExW for the name; data follows the RegQueryValueExW size protocol (ERROR_MORE_DATA when the
// data does not fit).
WINBASEAPI LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD bytes);
// Counts and maxima of a key; lengths in characters without the terminator, value sizes in bytes.
WINBASEAPI LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                                 LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values,
                                 LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                                 LPDWORD securityDescriptorBytes, FILETIME* lastWriteTime);

// Transacted keys (a transaction of win/ktm.h). A key created or opened with a transaction works in it: its reads
// see the transaction's changes, nobody else sees them before CommitTransaction, and RollbackTransaction (or
// closing the last handle of an uncommitted transaction) drops them. Keys opened from a transacted key with the
// plain calls are not in the transaction, nor is RegDeleteKeyExW's deletion; RegDeleteTreeW deletes in the
// transaction of its key. Once the transaction has ended its keys answer ERROR_TRANSACTION_NOT_ACTIVE.
// In this layer a transaction holds its hive from its first call to its end: other processes' calls on the
// hive wait for its end, a second transaction of the process on that hive is answered
// ERROR_TRANSACTIONAL_CONFLICT, and the process's other calls see the hive as committed. One transaction holds one
// hive (ERROR_NOT_SUPPORTED for a key of another). ERROR_INVALID_HANDLE for a handle that is no transaction.
WINBASEAPI LONG RegCreateKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                        REGSAM access, const void* securityAttributes, PHKEY result,
                                        LPDWORD disposition, HANDLE transaction, PVOID extendedParameter);
WINBASEAPI LONG RegOpenKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                                      HANDLE transaction, PVOID extendedParameter);
// Deletes a subkey that has no subkeys of its own, in the transaction.
WINBASEAPI LONG RegDeleteKeyTransactedW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved, HANDLE transaction,
                                        PVOID extendedParameter);
