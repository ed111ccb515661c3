// Tests of INI profile files: values, lists, cut buffers, writes and deletes, encodings, hostile files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/windows.h"
#include "tests/platform/western_system.h"
#include "win/files.h"
#include "win/layer.h"
#include "win/profile.h"

namespace { namespace MIREL_UNITY_ID {

// The same file as the default "work/test.ini" of PutBytes and Bytes, which reach it from the host
// side; change them together.
constexpr const char16_t* kIni = u"C:\\work\\test.ini";

// ANSI (code page 1252) fixture: a comment, blanks around names and values, quotes, a duplicate section, a
// line without '=', and "\xe4" (a-umlaut) in a value.
constexpr char kAnsiFixture[] =
    "; leading comment\r\n"
    "stray=before any section\r\n"
    "[General]\r\n"
    "  Name = Value one   \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "; inner comment\r\n"
    "Number=42abc\r\n"
    "Negative=-5\r\n"
    "Umlaut=\xe4\r\n"
    "bare line\r\n"
    "\r\n"
    "[Other]\n"
    "k=v\n"
    "[general]\r\n"
    "Name=shadowed\r\n";

// A list "a\0b\0\0" as names separated by '|' (characters beyond ASCII as '?').
std::string List(const WCHAR* buffer, DWORD length)
{
  std::string out;
  // Zeros within the length become '|'. A list's answer leaves out its final zero, so "k=v\0\0"
  // with length 4 prints as "k=v|"; passing the whole buffer size instead makes both zeros
  // visible.
  for (DWORD i = 0; i < length; ++i) out += buffer[i] == 0 ? '|' : buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  return out;
}

// Only for trace labels, where the loss of characters beyond ASCII does no harm.
std::string Narrow(const std::u16string& s)
{
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Each test starts with an empty C:\work and no INI file, then sets up the file with raw bytes or
// through the profile calls. Bytes checks what reached the disk; Value and Section check what the
// calls read back.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char rootTemplate[] = "/tmp/mirel_profile_XXXXXX";
    ASSERT_NE(::mkdtemp(rootTemplate), nullptr);
    root_ = rootTemplate;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    // A mount left by another test in the same process could otherwise catch paths meant for this
    // root.
    plat_UnmountAll();
    // The stream in PutBytes creates a file but not its folder.
    std::filesystem::create_directories(root_ + "/c/work");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void PutBytes(const std::string& bytes, const char* relative = "work/test.ini")
  {
    // The temporary stream is closed at the end of the statement, so the next profile call sees
    // the whole file. Writing a std::string keeps embedded zeros, which the UTF-16 files need.
    std::ofstream(root_ + "/c/" + relative, std::ios::binary) << bytes;
  }
  std::string Bytes(const char* relative = "work/test.ini")
  {
    std::ifstream in(root_ + "/c/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::u16string Value(const char16_t* section, const char16_t* key, const char16_t* fallback = u"<none>")
  {
    WCHAR buffer[256];
    const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 256, kIni);
    return std::u16string(buffer, n);
  }
  static std::string Section(const char16_t* section)
  {
    WCHAR buffer[512];
    return List(buffer, GetPrivateProfileSectionW(section, buffer, 512, kIni));
  }

  std::string root_;
};

TEST_F(ProfileTest, MissingFileGivesDefaults)
{
  WCHAR buffer[32];
  EXPECT_EQ(GetPrivateProfileStringW(u"LOG", u"Log", u"0  ", buffer, 32, kIni), 1u);
  EXPECT_EQ(std::u16string(buffer), u"0");  // trailing blanks of the default are dropped
  // The default is delivered as usual; only the last error shows that there was no file.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrivateProfileStringW(u"LOG", u"Log", nullptr, buffer, 32, kIni), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(GetPrivateProfileIntW(u"LOG", u"Log", 7, kIni), 7u);
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 32, kIni), 0u);
  EXPECT_EQ(GetPrivateProfileSectionW(u"LOG", buffer, 32, kIni), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrivateProfileStringW(u"LOG", u"Log", u"x", buffer, 32, u"C:\\missing\\folder.ini"), 1u);
  // None of the reads above may create the file.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/c/work/test.ini"));
}

TEST_F(ProfileTest, FileHeldExclusivelyGivesDefaultsAndIsNotWritten)
{
  PutBytes(kAnsiFixture);
  // Share mode 0 keeps every other open out until CloseHandle.
  HANDLE h = CreateFileW(kIni, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Value(u"General", u"Name", u"dflt"), u"dflt");
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"Name", u"x", kIni));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  EXPECT_EQ(Bytes(), kAnsiFixture);
  // With the handle closed the same key reads normally, so the default above came from the sharing
  // conflict and not from the fixture.
  EXPECT_EQ(Value(u"General", u"Name"), u"Value one");
}

TEST_F(ProfileTest, ReadsValuesListsAndNumbers)
{
  // A named local lasts to the end of the test; an unnamed temporary would be gone after this
  // statement, before the byte \xe4 is read.
  const platformtest::WesternSystem western;  // the Western code page's bytes
  PutBytes(kAnsiFixture);
  struct Case {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  };
  const Case values[] = {
      {"blanks trimmed, names ignore case", u"GENERAL", u"name", u"Value one"},
      {"double quotes removed, inner blanks kept", u"General", u"Quoted", u"  spaced  "},
      {"single quotes removed", u"General", u"Single", u"x"},
      {"unmatched quote kept", u"General", u"Half", u"\"open"},
      {"empty value", u"General", u"Empty", u""},
      {"ANSI text converted", u"General", u"Umlaut", u"\u00e4"},
      {"LF-only lines", u"Other", u"K", u"v"},
      {"first of duplicate sections wins", u"general", u"Name", u"Value one"},
      {"comment is no key", u"General", u"; inner comment", u"<none>"},
      {"line before any section is no key", u"General", u"stray", u"<none>"},
      {"missing key", u"General", u"none", u"<none>"},
      {"missing section", u"None", u"Name", u"<none>"},
  };
  for (const Case& c : values) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Value(c.section, c.key), c.expected);
  }

  struct IntCase {
    const char16_t* key;
    UINT expected;
  };
  // "42abc" counts up to the first character that is no digit. Text without a leading number gives
  // 0, and the default 99 appears only for a missing key.
  for (const IntCase& c : {IntCase{u"Number", 42}, IntCase{u"Negative", 0}, IntCase{u"Name", 0},
                           IntCase{u"Missing", 99}}) {
    SCOPED_TRACE(Narrow(c.key));
    EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, 99, kIni), c.expected);
  }

  WCHAR buffer[512];
  // A null section asks for the section names. Lookups use only the first of two sections that
  // differ in case, yet the list shows both.
  EXPECT_EQ(List(buffer, GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 512, kIni)),
            "General|Other|general|");
  EXPECT_EQ(List(buffer, GetPrivateProfileSectionNamesW(buffer, 512, kIni)), "General|Other|general|");
  // With a section but no key the answer is the key names. "bare line" counts as one although it
  // has no '=', while comments are left out.
  EXPECT_EQ(List(buffer, GetPrivateProfileStringW(u"general", nullptr, nullptr, buffer, 512, kIni)),
            "Name|Quoted|Single|Half|Empty|Number|Negative|Umlaut|bare line|");
  EXPECT_EQ(Section(u"Other"), "k=v|");
  // Section text keeps the quotes that a single value loses, but blanks around names and values
  // go: "  Name = Value one   " reads as "Name=Value one".
  EXPECT_EQ(Section(u"General"),
            "Name=Value one|Quoted=\"  spaced  \"|Single='x'|Half=\"open|Empty=|Number=42abc|Negative=-5|Umlaut=?|"
            "bare line|");
}

TEST_F(ProfileTest, CutBuffersFollowTheDocumentedAnswers)
{
  PutBytes(kAnsiFixture);
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", nullptr, buffer, 5, kIni), 4u);  // size - 1
  EXPECT_EQ(std::u16string(buffer), u"Valu");
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // The first element past the given size must still hold the filler.
  EXPECT_EQ(buffer[5], u'#');

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // Size 11 leaves 9 characters beside the two closing zeros: "General", its zero and the "O" of
  // Other.
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 11, kIni), 9u);  // size - 2, the last name cut
  EXPECT_EQ(List(buffer, 11), "General|O||");
  EXPECT_EQ(buffer[11], u'#');
  EXPECT_EQ(GetPrivateProfileSectionW(u"Other", buffer, 3, kIni), 1u);
  EXPECT_EQ(List(buffer, 3), "k||");
  EXPECT_EQ(GetPrivateProfileStringW(u"Other", nullptr, nullptr, buffer, 2, kIni), 0u);  // "k\0\0" needs 3
  EXPECT_EQ(List(buffer, 2), "||");
  // The buffer ends up as it did for the section call with size 3 above, but the answer differs: 1
  // (size - 2) marks a cut list, while 2 counts "k" and its zero in a list that fits.
  EXPECT_EQ(GetPrivateProfileStringW(u"Other", nullptr, nullptr, buffer, 3, kIni), 2u);
  EXPECT_EQ(List(buffer, 3), "k||");

  // Every size: nothing written past the size, the answer always below it.
  for (DWORD size = 1; size < 16; ++size) {
    SCOPED_TRACE(size);
    for (int which = 0; which < 3; ++which) {
      std::fill(std::begin(buffer), std::end(buffer), u'#');
      DWORD n = 0;
      if (which == 0) n = GetPrivateProfileStringW(u"General", u"Name", nullptr, buffer, size, kIni);
      if (which == 1) n = GetPrivateProfileSectionNamesW(buffer, size, kIni);
      if (which == 2) n = GetPrivateProfileSectionW(u"General", buffer, size, kIni);
      EXPECT_LT(n, size);
      // The answer is also the index of a terminator; with size 1 that leaves only 0.
      EXPECT_EQ(buffer[n], 0);
      for (DWORD i = size; i < 16; ++i) EXPECT_EQ(buffer[i], u'#');
    }
  }
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", nullptr, buffer, 0, kIni), 0u);
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", nullptr, nullptr, 10, kIni), 0u);
}

TEST_F(ProfileTest, WritesKeysAndSectionsAndDeletesThem)
{
  const platformtest::WesternSystem western;  // the Western code page's bytes
  PutBytes(kAnsiFixture);
  // The line takes the caller's spelling and loses its old blanks, so "  Name = Value one   "
  // becomes "NAME=new".
  ASSERT_TRUE(WritePrivateProfileStringW(u"general", u"NAME", u"new", kIni));  // replaces in place
  // Blanks around a value are written as given and trimmed only on reading, which is why the file
  // and Section differ below.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"added", u" spaced ", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"a", u"1", kIni));
  EXPECT_EQ(Value(u"General", u"Name"), u"new");
  EXPECT_EQ(Section(u"Other"), "k=v|added=spaced|");
  EXPECT_EQ(Value(u"Fresh", u"a"), u"1");
  // Untouched lines, comments included, stay as they were, in the file's own encoding.
  const std::string bytes = Bytes();
  // rfind from position 0 matches only at the start, so this tests the beginning of the file.
  EXPECT_EQ(bytes.rfind("; leading comment\r\n", 0), 0u);
  EXPECT_NE(bytes.find("Umlaut=\xe4\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("NAME=new\r\n"), std::string::npos);
  // The new key goes below the last key of its section, ahead of the next header. The fixture ends
  // k=v with a bare LF; after the write it ends with CR LF.
  EXPECT_NE(bytes.find("k=v\r\nadded= spaced \r\n[general]"), std::string::npos);

  ASSERT_TRUE(WritePrivateProfileStringW(u"General", u"quoted", nullptr, kIni));  // delete a key
  EXPECT_EQ(Value(u"General", u"Quoted"), u"<none>");
  ASSERT_TRUE(WritePrivateProfileStringW(u"OTHER", nullptr, nullptr, kIni));  // delete a section
  EXPECT_EQ(Value(u"Other", u"k"), u"<none>");
  // Deleting a key in an unknown section succeeds and must not create that section; the list of
  // names below has no "None".
  ASSERT_TRUE(WritePrivateProfileStringW(u"None", u"x", nullptr, kIni));  // nothing to delete
  // The literal's own terminator supplies the second of the two zeros that end the list. The new
  // lines replace the whole section, so a=1 is gone.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Fresh", u"b=2\0c=3\0", kIni));
  EXPECT_EQ(Section(u"Fresh"), "b=2|c=3|");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Brand", u"z=26\0", kIni));
  EXPECT_EQ(Value(u"brand", u"Z"), u"26");
  WCHAR names[256];
  // Deleting Other left the second [general] in its place, and new sections were added at the end.
  EXPECT_EQ(List(names, GetPrivateProfileSectionNamesW(names, 256, kIni)), "General|general|Fresh|Brand|");

  // Text that would plant lines of its own is refused and the file stays as it is.
  const std::string before = Bytes();
  struct Case {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  // The blank key counts as empty because blanks around names are trimmed.
  const Case refused[] = {
      {"line break in a value", u"General", u"k", u"v\r\n[Evil]\r\nx=1"},
      {"line break in a key", u"General", u"k\nx", u"v"},
      {"bracket in a section name", u"Gen]eral", u"k", u"v"},
      {"equals sign in a key", u"General", u"a=b", u"v"},
      {"empty key", u"General", u"  ", u"v"},
      {"no section", nullptr, u"k", u"v"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // One bad line refuses the whole write: "[Evil]" would read back as a header, so a=1 is not
  // stored either.
  EXPECT_FALSE(WritePrivateProfileSectionW(u"General", u"a=1\0[Evil]\0", kIni));
  EXPECT_EQ(Bytes(), before);
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));  // a flush
}

TEST_F(ProfileTest, EncodingsAreReadAndKept)
{
  // A new file is UTF-16LE with its mark.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00c4\u20ac\u30e6", kIni));
  const std::string created = Bytes();
  // The lengths are given because the text is full of zeros, where a plain C string would end. 24
  // bytes are 12 units: [S], CR LF, k=, the three characters, CR LF; the euro sign U+20AC is
  // stored as AC 20.
  const std::string expected = std::string("\xff\xfe", 2) + std::string("[\0S\0]\0\r\0\n\0k\0=\0\xc4\0\xac\x20\xe6\x30\r\0\n\0", 24);
  EXPECT_EQ(created, expected);
  EXPECT_EQ(Value(u"s", u"K"), u"\u00c4\u20ac\u30e6");

  // A UTF-16LE file stays UTF-16LE when written.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"1", kIni));
  EXPECT_EQ(Bytes().substr(0, 2), "\xff\xfe");
  EXPECT_EQ(Value(u"S", u"more"), u"1");

  // A UTF-8 file with its mark stays UTF-8.
  PutBytes("\xef\xbb\xbf[U]\r\nk=\xc3\xa4\r\n", "work/utf8.ini");
  WCHAR buffer[16];
  // The two bytes C3 A4 become one character, hence the answer 1.
  EXPECT_EQ(GetPrivateProfileStringW(u"U", u"k", u"", buffer, 16, u"C:\\work\\utf8.ini"), 1u);
  EXPECT_EQ(buffer[0], u'\u00e4');
  ASSERT_TRUE(WritePrivateProfileStringW(u"U", u"n", u"\u00e9", u"C:\\work\\utf8.ini"));
  // The mark still stands once at the front, and the new value is stored as C3 A9.
  EXPECT_EQ(Bytes("work/utf8.ini"), "\xef\xbb\xbf[U]\r\nk=\xc3\xa4\r\nn=\xc3\xa9\r\n");

  // A name without a folder is a file of the Windows folder.
  std::filesystem::create_directories(root_ + "/c/Windows");
  ASSERT_TRUE(WritePrivateProfileStringW(u"LOG", u"Log", u"3", u"mirel.ini"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/c/Windows/mirel.ini"));
  // The name in capitals has to find the mirel.ini just written.
  EXPECT_EQ(GetPrivateProfileIntW(u"LOG", u"Log", 0, u"MIREL.INI"), 3u);
}

TEST_F(ProfileTest, HostileFilesCutAtEveryLength)
{
  // Ten units in 20 bytes, ending in a header that is never closed.
  const std::string utf16 = std::string("\xff\xfe", 2) + std::string("[\0A\0]\0\n\0k\0=\0v\0\n\0[\0B\0", 20);
  for (const std::string& whole : {std::string(kAnsiFixture), utf16, std::string("[\0\xff\x81\x00=", 6)}) {
    // Runs from the empty file to the whole one. In the UTF-16 text an odd cut leaves half a unit;
    // a cut of 1 leaves half the mark.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      // The stream truncates, so the key written in the round before is gone.
      PutBytes(whole.substr(0, cut));
      WCHAR buffer[64];
      // The answers of these reads depend on the cut and are not compared; the calls only have to
      // cope with the text.
      GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 64, kIni);
      GetPrivateProfileStringW(u"General", nullptr, nullptr, buffer, 64, kIni);
      GetPrivateProfileStringW(u"General", u"Name", u"d", buffer, 64, kIni);
      GetPrivateProfileSectionW(u"A", buffer, 64, kIni);
      GetPrivateProfileIntW(u"General", u"Number", 1, kIni);
      // Whatever the cut left at the end, such as an open header or a line without a break, a new
      // key must still be stored and found again.
      EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"w", kIni));
      EXPECT_EQ(Value(u"A", u"k"), u"w");
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
