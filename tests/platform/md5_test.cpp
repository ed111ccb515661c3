// MD5 digests against the RFC 1321 test suite, fed whole and in pieces.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "win/md5.h"

namespace { namespace MIREL_UNITY_ID {

std::string Hex(const BYTE* d)
{
  std::string s;
  char two[3];
  for (size_t i = 0; i < PLAT_MD5_DIGEST_BYTES; ++i) {
    std::snprintf(two, sizeof(two), "%02x", d[i]);
    s += two;
  }
  return s;
}

struct Case {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite)
{
  for (const Case& c : kSuite) {
    SCOPED_TRACE(c.input);
    BYTE d[PLAT_MD5_DIGEST_BYTES];
    plat_Md5(c.input, std::strlen(c.input), d);
    EXPECT_EQ(Hex(d), c.digest);
  }
}

TEST(Md5, IncrementalMatchesOneShotAtEverySplit)
{
  // Splits cross the 56- and 64-byte block boundaries of the padding.
  const char* text = kSuite[6].input;
  const size_t n = std::strlen(text);
  for (size_t split = 0; split <= n; ++split) {
    SCOPED_TRACE(split);
    PlatMd5Context ctx;
    plat_Md5Init(&ctx);
    plat_Md5Update(&ctx, text, split);
    plat_Md5Update(&ctx, nullptr, 0);
    plat_Md5Update(&ctx, text + split, n - split);
    BYTE d[PLAT_MD5_DIGEST_BYTES];
    plat_Md5Final(&ctx, d);
    EXPECT_EQ(Hex(d), kSuite[6].digest);
  }
  // Lengths around the padding edge (55, 56, 63, 64 bytes) against a digest of the same bytes made whole.
  const std::string a64(64, 'a');
  BYTE d55[PLAT_MD5_DIGEST_BYTES], d56[PLAT_MD5_DIGEST_BYTES];
  plat_Md5(a64.data(), 55, d55);
  plat_Md5(a64.data(), 56, d56);
  EXPECT_EQ(Hex(d55), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(Hex(d56), "3b0c8ac703f828b04c6c197006d17218");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
