// The CryptoAPI's hashing: a verify-only context of a base provider and its hash objects (MD5), with the calls'
// own error codes in the last error.
#pragma once

#include "win/types.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using ALG_ID = unsigned int;

constexpr ALG_ID CALG_MD5 = 0x00008003;

// Provider types the contexts take; both hash MD5.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;

// CryptAcquireContext flags.
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020;
constexpr DWORD CRYPT_SILENT = 0x00000040;

// CryptGetHashParam parameters.
constexpr DWORD HP_ALGID = 0x0001;
constexpr DWORD HP_HASHVAL = 0x0002;
constexpr DWORD HP_HASHSIZE = 0x0004;

// Error codes of the providers (last error values).
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;

// A context of the default provider of the type (or of the named base, enhanced, strong or AES provider). The
// layer keeps no key containers: only CRYPT_VERIFYCONTEXT contexts (with a null container; CRYPT_SILENT may join
// it) are had, any other answers NTE_BAD_KEYSET. FALSE with the last error: ERROR_INVALID_PARAMETER (null out),
// NTE_BAD_FLAGS, NTE_PROV_TYPE_NOT_DEF (another type), NTE_KEYSET_NOT_DEF (another provider name).
WINBASEAPI BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                                     DWORD dwFlags);
// FALSE with NTE_BAD_UID for a context that is not held, NTE_BAD_FLAGS for flags.
WINBASEAPI BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// A hash object of the algorithm (CALG_MD5; NTE_BAD_ALGID for another), unkeyed (NTE_BAD_KEY for a key) and
// without flags (NTE_BAD_FLAGS).
WINBASEAPI BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
// Adds bytes; NTE_BAD_HASH_STATE once the value was read (the hash is finished then).
WINBASEAPI BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
// HP_HASHVAL (the digest; it finishes the hash, and reading it again answers the same), HP_HASHSIZE and HP_ALGID
// (a DWORD each). Size protocol: null data answers the size in *pdwDataLen; a smaller buffer ERROR_MORE_DATA with
// the size. NTE_BAD_TYPE for another parameter.
WINBASEAPI BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
WINBASEAPI BOOL CryptDestroyHash(HCRYPTHASH hHash);
