// Tests of the string scramble and the base64 codec of protected texts.
#include "joboutput/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_config.h"

namespace { namespace MIREL_UNITY_ID {

// Checks the XOR scramble and the base64 codec, which share one signature: source, length, output,
// written count and capacity. Small helpers turn strings into byte vectors, call the codec with a
// chosen capacity and hand back the return code with the text. The tests cover known vectors,
// refusals that must leave the output alone, cut input, and both steps chained as for stored
// texts. Scrambling comes first and base64 second, so reading a stored text needs the reverse
// order.
std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }
std::string Text(const std::vector<BYTE>& b, DWORD n) { return std::string(b.begin(), b.begin() + n); }

// Serves both directions. The text is filled only when rc is SCR_OK, so an empty text alone does
// not tell a failure from an empty result.
struct Encoded {
  int rc;
  std::string text;
};

Encoded Encode(const std::string& in, int capacity)
{
  const std::vector<BYTE> src = Bytes(in);
  // A capacity of 0 still gets one byte of storage, so that the codec receives a real pointer and
  // judges the capacity, not a null output.
  std::vector<BYTE> out(static_cast<size_t>(capacity > 0 ? capacity : 1), 0xEE);
  DWORD written = 0;
  const int rc = scr_Base64Encode(src.data(), static_cast<int>(src.size()), out.data(), &written, capacity);
  return {rc, rc == SCR_OK ? Text(out, written) : std::string()};
}

Encoded Decode(const std::string& in, int capacity)
{
  // Exact-size heap copies, so that a read or write past either end is caught by the sanitizer.
  const std::vector<BYTE> src = Bytes(in);
  std::vector<BYTE> out(static_cast<size_t>(capacity > 0 ? capacity : 1), 0xEE);
  DWORD written = 0;
  const int rc = scr_Base64Decode(src.data(), static_cast<int>(src.size()), out.data(), &written, capacity);
  return {rc, rc == SCR_OK ? Text(out, written) : std::string()};
}

// Rounds the length up to whole groups of four and allows three bytes for each: 4 gives 3, and 9
// gives 9. White space and padding count in the length, so this can exceed what is really decoded.
int DecodeCapacity(size_t length) { return static_cast<int>((length + 3) / 4 * 3); }

TEST(Base64, EncodesKnownVectors)
{
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The last input needs its explicit length because it ends in a zero byte. Its 24 bits split
  // into 63, 63, 56 and 0, which gives "//4A".
  const Case cases[] = {
      {"three bytes", "abc", "YWJj"},
      {"one byte pads twice", "a", "YQ=="},
      {"two bytes pad once", "ab", "YWI="},
      {"two groups", "abcdef", "YWJjZGVm"},
      {"high bytes", std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capacity is exactly the encoded size, so the encoder may not ask for room for a
    // terminator.
    const Encoded e = Encode(c.input, static_cast<int>(c.expected.size()));
    EXPECT_EQ(e.rc, SCR_OK);
    EXPECT_EQ(e.text, c.expected);
  }
}

TEST(Base64, EncodeRefusesTooSmallCapacityWithoutWriting)
{
  const BYTE in[1] = {'a'};
  BYTE out[4] = {1, 2, 3, 4};
  // The values 77 and 1 to 4 are markers: a refused call must change neither the count nor the
  // output. One input byte still needs a full group of four characters, so a capacity of 3 is too
  // small and 4 is enough.
  DWORD written = 77;
  EXPECT_EQ(scr_Base64Encode(in, 1, out, &written, 3), SCR_NO_ROOM);
  EXPECT_EQ(written, 77u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(scr_Base64Encode(in, 1, out, &written, 4), SCR_OK);
  EXPECT_EQ(written, 4u);
}

TEST(Base64, DecodesWithWhiteSpacePaddingAndEnd)
{
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Decoding ends quietly at padding, a zero byte or the end of the input, and a last group that
  // is not complete is dropped: "YWJjYW" yields only "abc". The input with the zero byte gives its
  // length, as the literal would otherwise end there.
  const Case cases[] = {
      {"plain", "YWJj", "abc"},
      {"blanks before and between", "  Y W\tJ\nj", "abc"},
      {"one padded byte", "YQ==", "a"},
      {"two padded bytes", "YWI=", "ab"},
      {"stops at padding", "YQ==YWJj", "a"},
      {"incomplete group gives nothing", "YWJjYW", "abc"},
      {"stops at a zero byte", std::string("YWJj\0YWJj", 9), "abc"},
      {"only white space", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded d = Decode(c.input, DecodeCapacity(c.input.size()));
    EXPECT_EQ(d.rc, SCR_OK);
    EXPECT_EQ(d.text, c.expected);
  }
}

TEST(Base64, DecodeRefusesCharactersOutsideTheAlphabetWithoutWriting)
{
  // Padding is refused in the first or second place of a group. In "YWJj*WJj" the first group is
  // valid, yet nothing may be written, so the whole input must be checked before any output.
  for (const std::string bad : {"YW!j", "YWJj*WJj", "=WJj", "Y=Jj", "YWJ-"}) {
    SCOPED_TRACE(bad);
    std::vector<BYTE> out(6, 0xEE);
    DWORD written = 5;
    const std::vector<BYTE> src = Bytes(bad);
    EXPECT_EQ(scr_Base64Decode(src.data(), static_cast<int>(src.size()), out.data(), &written, 6), SCR_BAD_CHARACTER);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(out, std::vector<BYTE>(6, 0xEE));
  }
}

TEST(Base64, DecodeReadsOnlyTheGivenLength)
{
  const char text[] = "YWJjZGVm";
  BYTE out[3] = {};
  DWORD written = 0;
  // The text holds two groups but only four characters are passed, and the output has room for
  // just three bytes.
  ASSERT_EQ(scr_Base64Decode(reinterpret_cast<const BYTE*>(text), 4, out, &written, 3), SCR_OK);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  // Every cut of a longer text decodes its whole groups and never touches bytes past the cut.
  const std::string full = "YWJjZGVmZ2hp";
  for (size_t cut = 1; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Encoded d = Decode(full.substr(0, cut), DecodeCapacity(cut));
    EXPECT_EQ(d.rc, SCR_OK);
    // Only whole groups count: a cut of 7 gives 7 / 4 * 3 = 3 bytes, and cuts of 1 to 3 succeed
    // with an empty result.
    EXPECT_EQ(d.text, std::string("abcdefghi").substr(0, cut / 4 * 3));
  }
}

TEST(Base64, DecodeRefusesTooSmallCapacity)
{
  EXPECT_EQ(Decode("YWJj", 2).rc, SCR_NO_ROOM);
  EXPECT_EQ(Decode("YQ==", 2).rc, SCR_NO_ROOM);  // the rule is ceil(length / 4) x 3, whatever the padding
}

TEST(Scramble, ArgumentErrors)
{
  const BYTE in[4] = {1, 2, 3, 4};
  BYTE out[4] = {};
  DWORD written = 0;
  using Fn = int (*)(const BYTE*, int, BYTE*, DWORD*, int);
  // The common signature lets one loop check the same argument rules on all three functions. A
  // capacity of 0 is a bad length, not a lack of room.
  for (Fn fn : {Fn{scr_XorScramble}, Fn{scr_Base64Encode}, Fn{scr_Base64Decode}}) {
    EXPECT_EQ(fn(nullptr, 4, out, &written, 4), SCR_NULL_ARGUMENT);
    EXPECT_EQ(fn(in, 4, nullptr, &written, 4), SCR_NULL_ARGUMENT);
    EXPECT_EQ(fn(in, 4, out, nullptr, 4), SCR_NULL_ARGUMENT);
    EXPECT_EQ(fn(in, 0, out, &written, 4), SCR_BAD_LENGTH);
    EXPECT_EQ(fn(in, -1, out, &written, 4), SCR_BAD_LENGTH);
    EXPECT_EQ(fn(in, 4, out, &written, 0), SCR_BAD_LENGTH);
  }
  // The scramble keeps the length, so four bytes need a capacity of four.
  EXPECT_EQ(scr_XorScramble(in, 4, out, &written, 3), SCR_NO_ROOM);
}

TEST(Scramble, UsesTheKeyCyclicallyAndUndoesItself)
{
  const BYTE zeros[5] = {};
  BYTE out[5] = {};
  DWORD written = 0;
  ASSERT_EQ(scr_XorScramble(zeros, 5, out, &written, 5), SCR_OK);
  EXPECT_EQ(written, 5u);
  const auto& key = drvcfg::kScrambleKey;
  // Zero XOR a key byte is that key byte, so zero input lays the key bare; the fifth byte equals
  // the first, which shows a period of four.
  EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{key[0], key[1], key[2], key[3], key[0]}));

  const std::string text = "secret passcode 0123";
  std::vector<BYTE> once(text.size());
  std::vector<BYTE> twice(text.size());
  // The temporary from Bytes lives until the end of the full expression, so its pointer is valid
  // for the call.
  ASSERT_EQ(scr_XorScramble(Bytes(text).data(), static_cast<int>(text.size()), once.data(), &written,
                            static_cast<int>(once.size())),
            SCR_OK);
  EXPECT_NE(Text(once, written), text);
  ASSERT_EQ(scr_XorScramble(once.data(), static_cast<int>(once.size()), twice.data(), &written,
                            static_cast<int>(twice.size())),
            SCR_OK);
  EXPECT_EQ(Text(twice, written), text);
}

TEST(Scramble, StoredFormIsStable)
{
  // Texts stored by earlier builds must still read: the default key gives this form for "1234".
  const std::string text = "1234";
  BYTE scrambled[4] = {};
  DWORD written = 0;
  ASSERT_EQ(scr_XorScramble(Bytes(text).data(), 4, scrambled, &written, 4), SCR_OK);
  BYTE encoded[8] = {};
  ASSERT_EQ(scr_Base64Encode(scrambled, 4, encoded, &written, 8), SCR_OK);
  // Four scrambled bytes make one full group and one with a single byte, hence eight characters
  // ending in two padding signs. A change of key, step order or alphabet would alter this string
  // and make stored texts unreadable.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(encoded), written), "lPEPbg==");
}

TEST(Base64, RoundTripsEveryLength)
{
  std::vector<BYTE> data(70);
  // Multiplying by the odd number 37 gives 70 different bytes, so a swapped or repeated byte shows
  // up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 37 + 11);
  for (int n = 1; n <= static_cast<int>(data.size()); ++n) {
    SCOPED_TRACE(n);
    // The encoded size is the length rounded up to groups of three, times four: 4 bytes need 8
    // characters.
    std::vector<BYTE> enc(static_cast<size_t>((n + 2) / 3 * 4));
    DWORD encLen = 0;
    ASSERT_EQ(scr_Base64Encode(data.data(), n, enc.data(), &encLen, static_cast<int>(enc.size())), SCR_OK);
    std::vector<BYTE> dec(static_cast<size_t>(DecodeCapacity(encLen)));
    DWORD decLen = 0;
    ASSERT_EQ(scr_Base64Decode(enc.data(), static_cast<int>(encLen), dec.data(), &decLen, static_cast<int>(dec.size())),
              SCR_OK);
    ASSERT_EQ(decLen, static_cast<DWORD>(n));
    // The decode buffer can be longer than the data, for example 6 bytes for n = 4, so only the
    // first n are compared.
    EXPECT_TRUE(std::equal(dec.begin(), dec.begin() + n, data.begin()));
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
