// MD5 message digest (RFC 1321): one-shot and incremental.
#pragma once

#include <cstddef>

#include "win/types.h"

constexpr size_t PLAT_MD5_DIGEST_BYTES = 16;
constexpr size_t PLAT_MD5_BLOCK_BYTES = 64;

// The running state of a digest; fill it with plat_Md5Init before the first update.
struct PlatMd5Context {
  DWORD state[4];
  ULONGLONG totalBytes;
  BYTE buffer[PLAT_MD5_BLOCK_BYTES];
};

WINBASEAPI void plat_Md5Init(PlatMd5Context* context);
// Adds bytes; null data is accepted with size 0.
WINBASEAPI void plat_Md5Update(PlatMd5Context* context, const void* data, size_t size);
// Writes the digest and leaves the context re-initialised.
WINBASEAPI void plat_Md5Final(PlatMd5Context* context, BYTE digest[PLAT_MD5_DIGEST_BYTES]);
WINBASEAPI void plat_Md5(const void* data, size_t size, BYTE digest[PLAT_MD5_DIGEST_BYTES]);
