// Byte writers of the page-description stream.
#include "render/draw/pdl_writer.h"

#include <cstdint>
#include <cstring>

#include "render/draw/pdl_opcodes.h"

namespace {

// Turns integers, floats, variable-length integers and typed items into bytes for the caller's
// sink. Everything that reaches the sink passes through Put, which reduces its answer to 0 or -1.
// Nothing is buffered or undone, so a failed write may leave part of a value in the stream.
constexpr DWORD kMaxVarIntBytes = 5;

int Put(PdlWriter* w, const BYTE* bytes, DWORD length) {
  if (w == nullptr || w->write == nullptr) return -1;
  // A short count is a failure too; the rest is not retried.
  return w->write(w->stream, length, bytes) == static_cast<int>(length) ? 0 : -1;
}

int PutBigEndian(PdlWriter* w, DWORD value, DWORD width) {
  // Width must be 1 to 4. Higher bits of value drop silently: 0x12345 at width 2 gives 23 45.
  BYTE bytes[4];
  for (DWORD i = 0; i < width; ++i) {
    bytes[i] = static_cast<BYTE>(value >> (8 * (width - 1 - i)));
  }
  return Put(w, bytes, width);
}

}  // namespace

int pdl_PutU8(PdlWriter* w, DWORD value) { return PutBigEndian(w, value, 1); }
int pdl_PutU16(PdlWriter* w, DWORD value) { return PutBigEndian(w, value, 2); }
int pdl_PutU24(PdlWriter* w, DWORD value) { return PutBigEndian(w, value, 3); }
int pdl_PutU32(PdlWriter* w, DWORD value) { return PutBigEndian(w, value, 4); }

int pdl_PutFloat(PdlWriter* w, FLOAT value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return PutBigEndian(w, bits, 4);
}

DWORD pdl_EncodeVarInt(LONG value, BYTE* out) {
  // The magnitude in 64 bits: |INT32_MIN| does not fit in 32.
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                              : static_cast<std::uint64_t>(value);
  BYTE sign = value < 0 ? 0x40 : 0;
  // Leading bytes and the divisor of the first group: 6 bits lead, then 7 bits a byte.
  DWORD k;
  std::uint64_t d;
  // With k further bytes there are 6 + 7k bits, hence the limits 2^6, 2^13, 2^20 and 2^27.
  if (m >= (1u << 27)) {
    k = 4, d = 1u << 28;
  } else if (m >= (1u << 20)) {
    k = 3, d = 1u << 21;
  } else if (m >= 8192) {
    k = 2, d = 1u << 14;
  } else if (m >= 64) {
    k = 1, d = 128;
  } else {
    k = 0, d = 1;
  }
  DWORD n = 0;
  for (DWORD i = 0; i < k; ++i) {
    // For -300, k is 1 and d is 128: 2 with sign and continuation bits gives C2, then the
    // remainder 44 gives 2C.
    out[n++] = static_cast<BYTE>((m / d) | sign | 0x80);
    m %= d;
    d /= 128;
    sign = 0;
  }
  // Sign is still set here only when k is 0, as the loop clears it after the first byte.
  out[n++] = static_cast<BYTE>(m | sign);
  return n;
}

int pdl_PutVarInt(PdlWriter* w, LONG value) {
  BYTE bytes[kMaxVarIntBytes];
  const DWORD n = pdl_EncodeVarInt(value, bytes);
  return Put(w, bytes, n);
}

int pdl_PutBytes(PdlWriter* w, const BYTE* bytes, DWORD count) {
  if (count == 0) return w != nullptr ? 0 : -1;
  if (bytes == nullptr) return -1;
  return Put(w, bytes, count);
}

int pdl_PutTypedItem(PdlWriter* w, DWORD type, const void* value, DWORD count) {
  // The type code itself is not written. A null value fails even for type 8 with count 0.
  if (type >= std::size(kPdlItemTypes) || value == nullptr) return -1;
  DWORD integer = 0;
  switch (kPdlItemTypes[type].type) {
    case PDL_TYPE_F32: {
      FLOAT f;
      std::memcpy(&f, value, sizeof f);
      return pdl_PutFloat(w, f);
    }
    case PDL_TYPE_BYTES:
      return pdl_PutBytes(w, static_cast<const BYTE*>(value), count);
    case PDL_TYPE_U8:
      // Four bytes are read even for a one-byte item, so value must not point at a lone BYTE.
      std::memcpy(&integer, value, sizeof integer);
      return pdl_PutU8(w, integer);
    case PDL_TYPE_U16:
      std::memcpy(&integer, value, sizeof integer);
      return pdl_PutU16(w, integer);
    case PDL_TYPE_U24:
      std::memcpy(&integer, value, sizeof integer);
      return pdl_PutU24(w, integer);
    case PDL_TYPE_U32:
      std::memcpy(&integer, value, sizeof integer);
      return pdl_PutU32(w, integer);
    case PDL_TYPE_NONE:
      break;
  }
  return -1;
}
