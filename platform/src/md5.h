// MD5 message digest (RFC 1321), the layer's own: the CryptoAPI's CALG_MD5 hashes with it.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace md5 {

constexpr size_t kDigestBytes = 16;
constexpr size_t kBlockBytes = 64;

// The running state of a digest; fill it with Init before the first update.
struct State {
  DWORD state[4];
  ULONGLONG totalBytes;
  BYTE buffer[kBlockBytes];
};

void Init(State* context);
// Adds bytes; null data is accepted with size 0.
void Update(State* context, const void* data, size_t size);
// Writes the digest and leaves the state re-initialised.
void Final(State* context, BYTE digest[kDigestBytes]);

}  // namespace md5
