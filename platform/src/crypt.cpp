// The CryptoAPI's hashing over the layer's own digests: verify-only contexts and MD5 hash objects, each in a
// handle table of its own.
#include "win/crypt.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "md5.h"
#include "win/error.h"

namespace {

constexpr DWORD kSilentOnly = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;
constexpr ULONG_PTR kHandleStep = 8;
constexpr ULONG_PTR kFirstProvider = 0x10000;
constexpr ULONG_PTR kFirstHash = 0x20000;

// The providers a context may name: the base, enhanced and strong RSA providers and the RSA-AES one.
constexpr std::u16string_view kProviders[] = {
    u"Microsoft Base Cryptographic Provider v1.0",
    u"Microsoft Enhanced Cryptographic Provider v1.0",
    u"Microsoft Strong Cryptographic Provider",
    u"Microsoft Enhanced RSA and AES Cryptographic Provider",
};

struct HashObject {
  md5::State state;
  BYTE digest[md5::kDigestBytes];
  bool finished = false;
};

std::mutex g_lock;
std::map<ULONG_PTR, DWORD>& Providers()  // handle -> provider type
{
  static auto* providers = new std::map<ULONG_PTR, DWORD>();
  return *providers;
}
std::map<ULONG_PTR, HashObject>& Hashes()
{
  static auto* hashes = new std::map<ULONG_PTR, HashObject>();
  return *hashes;
}
ULONG_PTR g_nextProvider = kFirstProvider;
ULONG_PTR g_nextHash = kFirstHash;

BOOL Fail(DWORD code)
{
  SetLastError(code);
  return FALSE;
}

// The hash of a handle, under g_lock; null when it is not held.
HashObject* FindHash(HCRYPTHASH handle)
{
  auto it = Hashes().find(handle);
  return it != Hashes().end() ? &it->second : nullptr;
}

bool KnownProvider(LPCWSTR name)
{
  if (name == nullptr) return true;
  for (const std::u16string_view known : kProviders) {
    if (known == name) return true;
  }
  return false;
}

// Copies a value out under the size protocol.
BOOL Answer(const void* value, DWORD size, BYTE* data, DWORD* dataLength)
{
  if (data == nullptr) {
    *dataLength = size;
    return TRUE;
  }
  const DWORD capacity = *dataLength;
  *dataLength = size;
  if (capacity < size) return Fail(ERROR_MORE_DATA);
  std::memcpy(data, value, size);
  return TRUE;
}

}  // namespace

WINBASEAPI BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                                     DWORD dwFlags)
{
  if (phProv == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *phProv = 0;
  if ((dwFlags & ~(kSilentOnly | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET)) != 0) {
    return Fail(NTE_BAD_FLAGS);
  }
  if (dwProvType != PROV_RSA_FULL && dwProvType != PROV_RSA_AES) return Fail(NTE_PROV_TYPE_NOT_DEF);
  if (!KnownProvider(szProvider)) return Fail(NTE_KEYSET_NOT_DEF);
  // A verify context has no container; with one named, or without the flag, a key set would be needed.
  if ((dwFlags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT) return Fail(NTE_BAD_KEYSET);
  if ((dwFlags & ~kSilentOnly) != 0) return Fail(NTE_BAD_FLAGS);
  if (szContainer != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(g_lock);
  const ULONG_PTR handle = g_nextProvider;
  g_nextProvider += kHandleStep;
  Providers().emplace(handle, dwProvType);
  *phProv = handle;
  return TRUE;
}

WINBASEAPI BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags)
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (Providers().count(hProv) == 0) return Fail(NTE_BAD_UID);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  Providers().erase(hProv);
  return TRUE;
}

WINBASEAPI BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash)
{
  if (phHash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *phHash = 0;
  std::lock_guard<std::mutex> guard(g_lock);
  if (Providers().count(hProv) == 0) return Fail(NTE_BAD_UID);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (Algid != CALG_MD5) return Fail(NTE_BAD_ALGID);
  if (hKey != 0) return Fail(NTE_BAD_KEY);
  const ULONG_PTR handle = g_nextHash;
  g_nextHash += kHandleStep;
  HashObject& hash = Hashes()[handle];
  md5::Init(&hash.state);
  *phHash = handle;
  return TRUE;
}

WINBASEAPI BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags)
{
  std::lock_guard<std::mutex> guard(g_lock);
  HashObject* hash = FindHash(hHash);
  if (hash == nullptr) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (pbData == nullptr && dwDataLen != 0) return Fail(ERROR_INVALID_PARAMETER);
  if (hash->finished) return Fail(NTE_BAD_HASH_STATE);
  md5::Update(&hash->state, pbData, dwDataLen);
  return TRUE;
}

WINBASEAPI BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
  std::lock_guard<std::mutex> guard(g_lock);
  HashObject* hash = FindHash(hHash);
  if (hash == nullptr) return Fail(NTE_BAD_HASH);
  if (pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  switch (dwParam) {
    case HP_ALGID: {
      const DWORD algorithm = CALG_MD5;
      return Answer(&algorithm, sizeof algorithm, pbData, pdwDataLen);
    }
    case HP_HASHSIZE: {
      const DWORD size = md5::kDigestBytes;
      return Answer(&size, sizeof size, pbData, pdwDataLen);
    }
    case HP_HASHVAL:
      // The value is made once, on the first read that has room for it; the hash takes no more data after it.
      if (pbData == nullptr || *pdwDataLen < md5::kDigestBytes) {
        return Answer(hash->digest, md5::kDigestBytes, pbData, pdwDataLen);
      }
      if (!hash->finished) {
        md5::Final(&hash->state, hash->digest);
        hash->finished = true;
      }
      return Answer(hash->digest, md5::kDigestBytes, pbData, pdwDataLen);
    default:
      return Fail(NTE_BAD_TYPE);
  }
}

WINBASEAPI BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (Hashes().erase(hHash) == 0) return Fail(NTE_BAD_HASH);
  return TRUE;
}
