// MD5 through the CryptoAPI: the RFC 1321 test suite fed whole and in pieces, the size protocol of the hash value,
// and the error codes of the calls.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "win/crypt.h"
#include "win/error.h"

namespace { namespace MIREL_UNITY_ID {

// An MD5 digest has 128 bits.
constexpr DWORD kDigestBytes = 16;

// Writes the digest as 32 lower-case digits, the form used in kSuite. The caller must pass at
// least kDigestBytes bytes.
std::string Hex(const BYTE* d)
{
  std::string s;
  char two[3];
  for (size_t i = 0; i < kDigestBytes; ++i) {
    // The width of 2 keeps leading zeros: the byte 0x0c becomes "0c", not "c". The third place in
    // the buffer is for the terminator.
    std::snprintf(two, sizeof(two), "%02x", d[i]);
    s += two;
  }
  return s;
}

// A verify context and an MD5 hash of it, released at the end.
class Md5Hash {
 public:
  Md5Hash()
  {
    // A verify context needs no key container. The checks are EXPECT and not ASSERT because a
    // fatal assertion returns from its function, which gtest does not allow in a constructor or
    // destructor.
    EXPECT_TRUE(CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash_));
  }
  ~Md5Hash()
  {
    // The hash goes before the context it was created in.
    EXPECT_TRUE(CryptDestroyHash(hash_));
    EXPECT_TRUE(CryptReleaseContext(provider_, 0));
  }
  // A copy would hold the same two handles and release them a second time.
  Md5Hash(const Md5Hash&) = delete;
  Md5Hash& operator=(const Md5Hash&) = delete;
  // Passes the outcome on instead of checking it, so that a test can also expect a refusal and
  // then read GetLastError.
  bool Add(const void* data, size_t size)
  {
    return CryptHashData(hash_, static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0) != FALSE;
  }
  // Reading the value finishes the hash: Add is refused afterwards, while Value can be called
  // again and gives the same digest.
  std::string Value()
  {
    BYTE d[kDigestBytes] = {};
    // Goes in as the room in the buffer and comes back as the number of bytes in the digest.
    DWORD size = sizeof d;
    EXPECT_TRUE(CryptGetHashParam(hash_, HP_HASHVAL, d, &size, 0));
    EXPECT_EQ(size, kDigestBytes);
    return Hex(d);
  }
  // Both handles are public because the size-protocol test calls CryptGetHashParam on hash_
  // directly.
  HCRYPTPROV provider_ = 0;
  HCRYPTHASH hash_ = 0;
};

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

TEST(CryptMd5, Rfc1321Suite)
{
  for (const Case& c : kSuite) {
    SCOPED_TRACE(c.input);
    // A finished hash takes no more data, so every input gets a fresh one.
    Md5Hash hash;
    // The first input is empty: adding 0 bytes must succeed and still lead to the digest of the
    // empty message.
    ASSERT_TRUE(hash.Add(c.input, std::strlen(c.input)));
    EXPECT_EQ(hash.Value(), c.digest);
  }
}

TEST(CryptMd5, PiecesGiveTheDigestOfTheWhole)
{
  // Splits cross the 56- and 64-byte block boundaries of the padding.
  const char* text = kSuite[6].input;
  // The text has 80 characters, so the loop tries 81 splits. At 0 and at 80 one of the pieces is
  // empty; at 70 the first piece fills a 64-byte block and leaves 6 bytes waiting for the second.
  const size_t n = std::strlen(text);
  for (size_t split = 0; split <= n; ++split) {
    SCOPED_TRACE(split);
    Md5Hash hash;
    ASSERT_TRUE(hash.Add(text, split));
    // An empty piece between the two, with a null pointer, must be accepted and leave the digest
    // unchanged.
    ASSERT_TRUE(hash.Add(nullptr, 0));
    ASSERT_TRUE(hash.Add(text + split, n - split));
    EXPECT_EQ(hash.Value(), kSuite[6].digest);
  }
  // Lengths at the padding edge (55 and 56 bytes).
  const std::string a64(64, 'a');
  // Padding adds one marker byte and an 8-byte length. With 55 bytes that makes 55 + 1 + 8 = 64,
  // exactly one block; with 56 it makes 65, so a second block is needed.
  Md5Hash d55;
  Md5Hash d56;
  ASSERT_TRUE(d55.Add(a64.data(), 55));
  ASSERT_TRUE(d56.Add(a64.data(), 56));
  EXPECT_EQ(d55.Value(), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(d56.Value(), "3b0c8ac703f828b04c6c197006d17218");
}

// The value's size protocol, the other parameters, and a hash that takes no data once its value was read.
TEST(CryptMd5, HashValueSizeProtocolAndFinishedHash)
{
  Md5Hash hash;
  ASSERT_TRUE(hash.Add("abc", 3));
  // With a null buffer the size passed in does not matter: the call succeeds and reports 16.
  DWORD size = 0;
  ASSERT_TRUE(CryptGetHashParam(hash.hash_, HP_HASHVAL, nullptr, &size, 0));
  EXPECT_EQ(size, kDigestBytes);
  BYTE small[8] = {};
  // Room for 8 bytes is too little for 16. The call fails, yet it still writes the needed size
  // over the 8.
  size = sizeof small;
  // Clearing the error first means that a code left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(CryptGetHashParam(hash.hash_, HP_HASHVAL, small, &size, 0));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, kDigestBytes);
  ASSERT_TRUE(hash.Add("d", 1)) << "a value asked for without room leaves the hash open";
  DWORD word = 0;
  // The size still holds 16 from the failed call, so it is set to the 4 bytes of a DWORD before
  // word is offered as the buffer.
  size = sizeof word;
  ASSERT_TRUE(CryptGetHashParam(hash.hash_, HP_HASHSIZE, reinterpret_cast<BYTE*>(&word), &size, 0));
  EXPECT_EQ(word, kDigestBytes);
  ASSERT_TRUE(CryptGetHashParam(hash.hash_, HP_ALGID, reinterpret_cast<BYTE*>(&word), &size, 0));
  EXPECT_EQ(word, CALG_MD5);
  const std::string value = hash.Value();
  EXPECT_EQ(value, "e2fc714c4727ee9395f324cd2e7f331f");  // "abcd"
  // The second read must return the stored digest and not run the padding over the state again.
  EXPECT_EQ(hash.Value(), value);
  SetLastError(0);
  EXPECT_FALSE(hash.Add("e", 1));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
  SetLastError(0);
  // 3 is none of the parameters read above, so the type is refused although the buffer is large
  // enough.
  EXPECT_FALSE(CryptGetHashParam(hash.hash_, 3, reinterpret_cast<BYTE*>(&word), &size, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
}

TEST(CryptMd5, RefusalsNameTheirFault)
{
  struct Refusal {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    BOOL (*call)();
    DWORD error;
  };
  // Static so that those lambdas can use it without a capture.
  static HCRYPTPROV provider = 0;
  // The provider may also be asked for by name, here together with the silent flag.
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, u"Microsoft Enhanced Cryptographic Provider v1.0",
                                   PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
  const Refusal refusals[] = {
      {"no out handle",
       [] { return CryptAcquireContextW(nullptr, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT); },
       ERROR_INVALID_PARAMETER},
      {"a key container", [] {
         HCRYPTPROV p = 0;
         return CryptAcquireContextW(&p, u"mine", nullptr, PROV_RSA_FULL, 0);
       }, NTE_BAD_KEYSET},
      {"another provider type", [] {
         HCRYPTPROV p = 0;
         return CryptAcquireContextW(&p, nullptr, nullptr, 3, CRYPT_VERIFYCONTEXT);
       }, NTE_PROV_TYPE_NOT_DEF},
      {"a provider that is not there", [] {
         HCRYPTPROV p = 0;
         return CryptAcquireContextW(&p, nullptr, u"Another Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
       }, NTE_KEYSET_NOT_DEF},
      {"an unknown flag", [] {
         HCRYPTPROV p = 0;
         return CryptAcquireContextW(&p, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | 0x1000);
       }, NTE_BAD_FLAGS},
      {"another algorithm", [] {
         HCRYPTHASH h = 0;
         return CryptCreateHash(provider, 0x8004, 0, 0, &h);
       }, NTE_BAD_ALGID},
      {"a key for an unkeyed hash", [] {
         HCRYPTHASH h = 0;
         return CryptCreateHash(provider, CALG_MD5, 1, 0, &h);
       }, NTE_BAD_KEY},
      {"a context that is not held", [] {
         HCRYPTHASH h = 0;
         return CryptCreateHash(12345, CALG_MD5, 0, 0, &h);
       }, NTE_BAD_UID},
      {"data for a hash that is not held", [] { return CryptHashData(999, nullptr, 0, 0); }, NTE_BAD_HASH},
      {"a hash destroyed twice", [] { return CryptDestroyHash(999); }, NTE_BAD_HASH},
      {"a release with flags", [] { return CryptReleaseContext(provider, 1); }, NTE_BAD_FLAGS},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    // The calls run here, one at a time in table order, and not while the table is built; provider
    // must therefore stay held until the loop ends.
    EXPECT_FALSE(r.call());
    EXPECT_EQ(GetLastError(), r.error);
  }
  // This succeeds only if the refused release with flags, the last row of the table, left the
  // context held.
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  SetLastError(0);
  // The handle is gone after the first release, so the second reports an unknown context.
  EXPECT_FALSE(CryptReleaseContext(provider, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
