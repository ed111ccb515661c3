// MD5 message digest as RFC 1321 defines it.
#include "md5.h"

#include <cstring>

namespace md5 {
namespace {

// Per-round shift amounts and the sine-derived constants floor(abs(sin(i + 1)) * 2^32).
static constexpr DWORD kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};
static constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr DWORD kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr size_t kLengthOffset = 56;  // the bit count fills the last 8 bytes of the final block

// n must lie in 1..31, since a shift by 32 is undefined for a 32-bit value; kShift stays within
// 4..23.
DWORD Rotl(DWORD x, DWORD n)
{
  return (x << n) | (x >> (32 - n));
}

// Built byte by byte, so the host's byte order and the alignment of p don't matter: 78 56 34 12
// gives 0x12345678.
DWORD LoadLe32(const BYTE* p)
{
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

void StoreLe32(BYTE* p, DWORD v)
{
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void Transform(DWORD state[4], const BYTE block[kBlockBytes])
{
  DWORD m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLe32(block + 4 * i);
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];
  for (DWORD i = 0; i < 64; ++i) {
    DWORD f = 0;
    DWORD g = 0;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The factors 5, 3 and 7 are odd, so each round of 16 steps uses every message word once:
      // here i = 16 gives 1, i = 17 gives 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Worked out before the four words move along, because it needs the old a. The sums wrap
    // modulo 2^32, as the algorithm wants.
    const DWORD rotated = Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Init(State* context)
{
  std::memcpy(context->state, kInitialState, sizeof(kInitialState));
  context->totalBytes = 0;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void Update(State* context, const void* data, size_t size)
{
  if (size == 0) return;
  const auto* in = static_cast<const BYTE*>(data);
  // No separate fill count is kept: the buffer's fill follows from totalBytes, so it must be read
  // before the total grows.
  size_t used = static_cast<size_t>(context->totalBytes % kBlockBytes);
  context->totalBytes += size;
  if (used > 0) {
    // With 60 bytes waiting and 10 coming in, 4 complete the block and the other 6 end up at the
    // start of the buffer.
    const size_t take = size < kBlockBytes - used ? size : kBlockBytes - used;
    std::memcpy(context->buffer + used, in, take);
    in += take;
    size -= take;
    used += take;
    if (used < kBlockBytes) return;
    Transform(context->state, context->buffer);
  }
  // Whole blocks are digested straight from the caller's data; only a tail shorter than a block is
  // copied.
  for (; size >= kBlockBytes; in += kBlockBytes, size -= kBlockBytes)
    Transform(context->state, in);
  if (size > 0) std::memcpy(context->buffer, in, size);
}

void Final(State* context, BYTE digest[kDigestBytes])
{
  // Padding: a 1 bit, zeros up to 56 bytes into a block, then the message length in bits, little-endian.
  const ULONGLONG bits = context->totalBytes * 8;
  const size_t used = static_cast<size_t>(context->totalBytes % kBlockBytes);
  BYTE pad[2 * kBlockBytes] = {0x80};
  // With 3 bytes used the padding is 53; with 60 used the length no longer fits, so 60 bytes of
  // padding run into a second block. Either way the 8 length bytes end exactly on a block
  // boundary.
  const size_t padBytes = (used < kLengthOffset ? kLengthOffset : kLengthOffset + kBlockBytes) - used;
  BYTE length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<BYTE>(bits >> (8 * i));
  // Padding goes through Update, which raises totalBytes, so the bit count and the fill were taken
  // beforehand.
  Update(context, pad, padBytes);
  Update(context, length, sizeof(length));
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, context->state[i]);
  // Clears the buffered input and leaves the context ready for another message.
  Init(context);
}

}  // namespace md5
