// Tests of the shared utilities: numbers, units, capability bits, protected-text wrappers, user name, file age,
// trace folder, integrity level and the settings rules.
#include "settings/system_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "data/mdb/mdb_fixture.h"
#include "settings/scramble_codec.h"
#include "settings/services_fixture.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/system.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Checks many small functions, mostly through tables whose rows give an input and the expected
// result. The number, unit and capability tests need no surroundings, while SystemUtilsTest sets
// the simulated user name, clock and token levels before it calls the function under test. The
// settings rules work on a fresh set of records for each row, because some of them write their
// result back into the settings. The tests at the end build models from header items alone, to
// follow the capability words from the model source to the functions that ask for a bit.
TEST(ParseNumber, AcceptsDecimalAndHexAndRefusesTheRest)
{
  struct Case {
    const char* name;
    U16 text;
    int ok;
    LONG value;
  };
  // The whole unsigned 32-bit range is accepted and stored in a signed LONG, so 4294967295, which
  // is 0xFFFFFFFF, reads as -1. One more, 4294967296, no longer fits and is refused.
  const Case cases[] = {
      {"hex", u"0x1F", 1, 31},
      {"hex upper prefix, mixed digits", u"0XfF", 1, 255},
      {"decimal", u"270", 1, 270},
      {"largest hex", u"0xFFFFFFFF", 1, -1},
      {"largest decimal", u"4294967295", 1, -1},
      {"prefix alone", u"0x", 0, 0},
      {"trailing letter", u"12a", 0, 0},
      {"empty", u"", 0, 0},
      {"sign", u"-1", 0, 0},
      {"blank", u" 1", 0, 0},
      {"decimal overflow", u"4294967296", 0, 0},
      {"nine hex digits", u"0x100000000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG v = 12345;
    EXPECT_EQ(util_ParseNumber(c.text.c_str(), &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);  // a refused text leaves the output alone
  }
  LONG v = 0;
  EXPECT_EQ(util_ParseNumber(nullptr, &v), 0);
  // Unlike the strict parser, this one skips leading blanks, takes a sign and stops at the first
  // character that is no digit.
  EXPECT_EQ(util_WToI(u"  -42x"), -42);
  // A number too large is held at the greatest LONG instead of being refused.
  EXPECT_EQ(util_WToI(u"99999999999"), 2147483647);
}

// A hundredth of an inch is 2.54 tenths of a millimetre. So 2100 / 2.54 = 826.8 rounds up to 827
// and 2970 / 2.54 = 1169.3 rounds down to 1169, while 850 * 2.54 is exactly 2159. Negative values
// give the same figures with the sign turned.
TEST(Units, ConvertWithRoundingAndSign)
{
  struct Case {
    int tenthMm;
    int hundredthIn;
  };
  for (const Case c : {Case{2100, 827}, Case{-2100, -827}, Case{0, 0}, Case{2970, 1169}}) {
    SCOPED_TRACE(c.tenthMm);
    EXPECT_EQ(util_TenthMmToHundredthIn(c.tenthMm), c.hundredthIn);
  }
  EXPECT_EQ(util_HundredthInToTenthMm(850), 2159);
  EXPECT_EQ(util_HundredthInToTenthMm(-850), -2159);
  EXPECT_EQ(util_HundredthInToTenthMm(1100), 2794);

  WORD whole = 0, fraction = 0;
  EXPECT_EQ(util_SplitHundredths(0, 1234, &whole, &fraction), 1);
  EXPECT_EQ(whole, 12);
  EXPECT_EQ(fraction, 34);
  // The first argument chooses the digits of the fraction: 1234 splits into 12 and 34 with 0, but
  // into 12 and the single digit 3 with 1.
  EXPECT_EQ(util_SplitHundredths(1, 1234, &whole, &fraction), 1);
  EXPECT_EQ(fraction, 3);
  EXPECT_EQ(util_SplitHundredths(1, 1234, nullptr, &fraction), 0);
}

TEST(Capabilities, BitsAcrossThreeWordsAndMasks)
{
  // One bit is set in each word: bit 17 of word 0, bit 2 of word 1, which is 32 + 2 = 34, and bit
  // 30 of word 2, which is 64 + 30 = 94.
  const ModelCapabilities caps{{0x00020000u, 0x00000004u, 0x40000000u}};
  struct Case {
    const char* name;
    DWORD argument;
    int expected;
  };
  // The argument is either a bit number made by CapBit or a plain mask for word 0. The three words
  // hold bits 0 to 95, so 96 is the first number that no longer works as a bit.
  const Case cases[] = {
      {"bit 17 of word 0", CapBit(17), 1},
      {"bit 16 clear", CapBit(16), 0},
      {"bit 34 in word 1", CapBit(34), 1},
      {"bit 33 clear", CapBit(33), 0},
      {"bit 94 in word 2", CapBit(94), 1},
      {"bit 96 is a mask on word 0", CapBit(96), 1},
      {"mask set", 0x20000u, 1},
      {"mask clear", 0x10000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mdb_TestCapabilityBit(&caps, c.argument), c.expected);
  }
  // A null pointer gives the same answer as a missing capability.
  EXPECT_EQ(mdb_TestCapabilityBit(nullptr, CapBit(17)), 0);
}

TEST(ProtectedBytes, EncodedSizeAndRoundTrip)
{
  // Each started group of three bytes becomes four characters, and one byte is added for the
  // terminator: 3 bytes give 4 + 1 = 5 and 4 bytes give 8 + 1 = 9. A negative length, or one whose
  // result would overflow an int, gives the error code in place of a size.
  EXPECT_EQ(util_Base64EncodedSize(0), 1);
  EXPECT_EQ(util_Base64EncodedSize(1), 5);
  EXPECT_EQ(util_Base64EncodedSize(3), 5);
  EXPECT_EQ(util_Base64EncodedSize(4), 9);
  EXPECT_EQ(util_Base64EncodedSize(-1), UTIL_NO_MEMORY);
  EXPECT_EQ(util_Base64EncodedSize(0x7FFFFFFF), UTIL_NO_MEMORY);

  const std::string plain = "account-0042";
  // The 12 characters of the sample need 12 / 3 * 4 + 1 = 17 bytes.
  std::vector<BYTE> enc(static_cast<size_t>(util_Base64EncodedSize(static_cast<int>(plain.size()))));
  DWORD n = 0;
  ASSERT_EQ(util_ScrambleEncode(reinterpret_cast<const BYTE*>(plain.data()), static_cast<int>(plain.size()),
                                enc.data(), &n, static_cast<int>(enc.size())),
            0);
  // Exactly the size of the plain text, so decoding must manage without any spare room.
  std::vector<BYTE> dec(plain.size());
  DWORD m = 0;
  ASSERT_EQ(util_DecodeUnscramble(enc.data(), static_cast<int>(n), dec.data(), &m, static_cast<int>(dec.size())), 0);
  EXPECT_EQ(std::string(dec.begin(), dec.begin() + m), plain);
  EXPECT_EQ(util_DecodeUnscramble(enc.data(), static_cast<int>(n), dec.data(), &m, 4), SCR_NO_ROOM);
  // An empty input is refused, although the size function above does give a size for it.
  EXPECT_EQ(util_ScrambleEncode(enc.data(), 0, dec.data(), &m, 4), SCR_BAD_LENGTH);
}

class SystemUtilsTest : public ::testing::Test {
 protected:
  // The simulated system state is shared by the whole process, so every override is taken back
  // here; otherwise a later test would inherit a failing call or a stopped clock.
  void TearDown() override
  {
    plat_SetUserName(nullptr);
    plat_FailUserName(FALSE);
    plat_ClearClock();
    plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);
    plat_SetThreadIntegrity(-1);
    plat_FailTokens(FALSE);
  }
  static void SetDefaultUser(const U16& name)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is given in bytes and includes the terminator, as RegSetValueExW asks for strings.
    ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Gives the test a registry and a drive of its own, where Windows paths map to a temporary
  // folder.
  svc_test::TempRoot root_;
};

TEST_F(SystemUtilsTest, UserNameFallsBackForBlankSystemAndFailure)
{
  struct Case {
    const char* name;
    const char16_t* user;  // null: GetUserNameW fails
    const char16_t* registry;  // null: no DefaultUserName
    U16 expected;
  };
  // The system account is recognised in either spelling, SYSTEM or System. A name of blanks only
  // counts as no name, ideographic spaces included, but blanks in front of a real name are kept.
  const Case cases[] = {
      {"plain name", u"alice", nullptr, u"alice"},
      {"leading blanks kept", u"  bob", nullptr, u"  bob"},
      {"blanks only", u"   ", nullptr, u"UnknownUser"},
      {"ideographic spaces only", u"\u3000\u3000\u3000", nullptr, u"UnknownUser"},
      // The system account names nobody: the user logged on at the machine stands in.
      {"system account takes the logon default", u"SYSTEM", u"carol", u"carol"},
      {"system account without a default", u"System", nullptr, u"UnknownUser"},
      {"failing call takes the logon default", nullptr, u"dave", u"dave"},
      {"a blank logon default", u"System", u"  ", u"UnknownUser"},
      {"a plain user never reads the logon default", u"erin", u"carol", u"erin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without it the "carol" of one row would still be in the registry for the next, which expects
    // no default.
    svc_test::TempRoot fresh;  // a registry of its own
    plat_FailUserName(c.user == nullptr);
    if (c.user != nullptr) plat_SetUserName(c.user);
    if (c.registry != nullptr) SetDefaultUser(c.registry);
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The call succeeds in every row, so the placeholder name is an ordinary result and not an
    // error.
    EXPECT_EQ(util_GetUserName(buffer, 64), 1);
    EXPECT_EQ(U16(buffer), c.expected);
  }
}

// A logon default that does not fit is dropped whole, but the placeholder is cut to the room there
// is: 7 characters and the terminator fill the 8 allowed. The ninth element lies outside the size
// passed and must keep its mark.
TEST_F(SystemUtilsTest, UserNameNeverLeavesItsBuffer)
{
  plat_SetUserName(u"System");
  SetDefaultUser(u"a-rather-long-default-user-name");  // 64 bytes: more than the 8 characters of room
  WCHAR buffer[9];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(util_GetUserName(buffer, 8), 1);
  EXPECT_EQ(U16(buffer), u"Unknown");
  EXPECT_EQ(buffer[8], u'#');
}

TEST_F(SystemUtilsTest, FileAgeAgainstTheClock)
{
  const LONGLONG start = 1700000000;
  plat_SetClock(start, 0);
  HANDLE f = CreateFileW(u"C:\\old.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME written{};
  GetSystemTimeAsFileTime(&written);
  // Stamps the file with the simulated time, so its age is zero at the start whatever the real
  // clock says.
  ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &written));
  CloseHandle(f);
  constexpr DWORD kWeek = 7 * 24 * 3600;
  EXPECT_EQ(util_IsFileOlderThan(u"C:\\old.tmp", kWeek), 0);
  // The clock moves in milliseconds, which puts the file one second short of a week old.
  plat_AdvanceClock(static_cast<ULONGLONG>(kWeek) * 1000 - 1000);
  EXPECT_EQ(util_IsFileOlderThan(u"C:\\old.tmp", kWeek), 0);
  plat_AdvanceClock(1000);
  // At exactly one week the file already counts as older, so the limit itself is included.
  EXPECT_EQ(util_IsFileOlderThan(u"C:\\old.tmp", kWeek), 1);
  EXPECT_EQ(util_IsFileOlderThan(u"C:\\missing.tmp", 0), 0);
  plat_SetClock(start - 10, 0);  // the file now lies in the future
  // Even with a limit of 0 a future date is not old, so the negative age must not wrap into a huge
  // unsigned number.
  EXPECT_EQ(util_IsFileOlderThan(u"C:\\old.tmp", 0), 0);
}

TEST_F(SystemUtilsTest, TraceDirectoryIsCreatedUnderTheSpoolFolder)
{
  WCHAR path[TRACE_DIR_CHARS] = {};
  ASSERT_EQ(util_EnsureTraceDirectory(path, TRACE_DIR_CHARS), 1);
  EXPECT_EQ(U16(path), u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000");
  EXPECT_TRUE(std::filesystem::is_directory(root_.Host(path)));
  EXPECT_EQ(util_EnsureTraceDirectory(path, TRACE_DIR_CHARS), 1);  // existing folders are fine
  // The function asks for a fixed minimum of room, so one character less is refused even though
  // the folders already exist.
  EXPECT_EQ(util_EnsureTraceDirectory(path, TRACE_DIR_CHARS - 1), 0);
}

TEST_F(SystemUtilsTest, IntegrityLevelFromTheToken)
{
  struct Case {
    DWORD rid;
    int expected;
  };
  // The levels between the named ones are grouped: medium plus still counts as medium, and system
  // counts as high.
  for (const Case c : {Case{SECURITY_MANDATORY_LOW_RID, INTEGRITY_LOW}, Case{SECURITY_MANDATORY_MEDIUM_RID, INTEGRITY_MEDIUM},
                       Case{SECURITY_MANDATORY_MEDIUM_PLUS_RID, INTEGRITY_MEDIUM},
                       Case{SECURITY_MANDATORY_HIGH_RID, INTEGRITY_HIGH}, Case{SECURITY_MANDATORY_SYSTEM_RID, INTEGRITY_HIGH}}) {
    SCOPED_TRACE(c.rid);
    plat_SetIntegrityLevel(c.rid);
    EXPECT_EQ(util_GetIntegrityLevel(), c.expected);
  }
  // The process level is still that of the system account from the last row, so a low result can
  // only come from the thread.
  plat_SetThreadIntegrity(static_cast<LONG>(SECURITY_MANDATORY_LOW_RID));  // the thread's token comes first
  EXPECT_EQ(util_GetIntegrityLevel(), INTEGRITY_LOW);
  plat_FailTokens(TRUE);
  EXPECT_EQ(util_GetIntegrityLevel(), INTEGRITY_UNKNOWN);
}

// ---- Settings rules ----------------------------------------------------------------------------------------

TEST(SettingsRules, ResolutionCapForLongPages)
{
  struct Case {
    const char* name;
    SHORT width;
    SHORT length;
    SHORT quality;
    int result;
    int status;  // of ddm_CapResolutionStatus, on a fresh copy
    SHORT newQuality;
  };
  // The allowed resolution falls as the long edge grows: 222 at 32000 and 1185 at 6000 imply about
  // 592 at 12000. So 600 is just too much there and drops to 300, the next step down. Without a
  // paper size nothing is written and the quality stays at 600.
  const Case cases[] = {
      {"1200 mm at 600 dpi drops to 300", 2970, 12000, 600, 1, DDM_CAP_OK, 300},
      {"A4 keeps 600", 2100, 2970, 600, 1, DDM_CAP_OK, 600},
      {"width is the long edge", 12000, 2970, 600, 1, DDM_CAP_OK, 300},
      {"3200 mm at 600 allows 222: 200", 2100, 32000, 600, 1, DDM_CAP_OK, 200},
      {"allowed 1185 keeps 1200 down to 600", 2100, 6000, 1200, 1, DDM_CAP_OK, 600},
      {"no paper size: no resolution fits", 0, 0, 600, 0, DDM_CAP_NONE_FITS, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_test::Records r;
    r.Set(10, DDM_SHORT, c.width);
    r.Set(9, DDM_SHORT, c.length);
    r.Set(20, DDM_SHORT, c.quality);
    r.Set(21, DDM_SHORT, c.quality);
    // Has to be copied before the first call, which writes the lowered quality into the record.
    svc_test::Records copy = r;
    EXPECT_EQ(ddm_CapResolutionForPaper(r.settings.data()), c.result);
    EXPECT_EQ(r.Get(20), c.newQuality);
    // Both quality settings, 20 and 21, are lowered together.
    EXPECT_EQ(r.Get(21), c.newQuality);
    EXPECT_EQ(ddm_CapResolutionStatus(copy.settings.data()), c.status);
    EXPECT_EQ(copy.Get(20), c.newQuality);
  }
  // A record the rule cannot read is a failure, not a paper too long for every resolution.
  EXPECT_EQ(ddm_CapResolutionStatus(nullptr), DDM_CAP_FAILED);
}

TEST(SettingsRules, AuthenticationDialog)
{
  struct Case {
    BYTE request;
    BYTE mode;
    int strict;
    int expected;
  };
  // With strict at 0 a nonzero request brings up the dialog whatever the mode. With strict at 1
  // the request has no say: modes 1 and 2 ask for the dialog, modes 0 and 3 do not.
  const Case cases[] = {
      {0, 3, 0, 0}, {0, 3, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {0, 1, 1, 1}, {2, 3, 0, 1}, {2, 3, 1, 0}, {2, 2, 1, 1},
  };
  for (const Case& c : cases) {
    // BYTE is a character type, so without the conversion to int the trace would print control
    // characters.
    SCOPED_TRACE(testing::Message() << int{c.request} << "/" << int{c.mode} << "/" << c.strict);
    svc_test::Records r;
    r.Set(5204, DDM_BYTE, c.request);
    r.Set(4367, DDM_BYTE, c.mode);
    EXPECT_EQ(ddm_NeedAuthDialog(r.settings.data(), r.printerData.data(), c.strict), c.expected);
  }
  svc_test::Records r;
  EXPECT_EQ(ddm_NeedAuthDialog(r.settings.data(), nullptr, 0), 0);  // the PrinterData read fails
}

TEST(SettingsRules, CollateSupport)
{
  struct Case {
    const char* name;
    BYTE forced;
    LONG deviceCollate;
    DWORD pdlVersion;
    DWORD caps;
    int expected;
  };
  // 0x30000 sets capability bits 16 and 17. Without bit 17 the answer is 1 at once; without bit 16
  // a new language version is disregarded and gives 3. The version must lie above 0x01010802 for
  // the answer 2, so the limit itself still gives 3.
  const Case cases[] = {
      {"forced on", 1, 0, 0, 0x30000, 1},
      {"model without collate", 0, 0, 0, 0x10000, 1},
      {"device collate on", 0, 1, 0, 0x30000, 1},
      {"new language version", 0, 0, 0x01010803, 0x30000, 2},
      {"version at the limit", 0, 0, 0x01010802, 0x30000, 3},
      {"new version, no version capability", 0, 0, 0x01010803, 0x20000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_test::Records r;
    r.Set(8211, DDM_BYTE, c.forced);
    r.Set(4099, DDM_BOOL, c.deviceCollate);
    r.Set(8205, DDM_ULONG, static_cast<LONG>(c.pdlVersion));
    const ModelCapabilities caps{{c.caps, 0, 0}};
    EXPECT_EQ(ddm_GetCollateSupport(r.settings.data(), r.printerData.data(), &caps), c.expected);
  }
  svc_test::Records r;
  // 0 is kept for a failed read and differs from every answer in the table.
  EXPECT_EQ(ddm_GetCollateSupport(r.settings.data(), nullptr, nullptr), 0);
}

TEST(ProgramName, IsTheFileNameWithoutFolder)
{
  // The caller owns the returned string and gives it back with util_FreeBuffer. The expected name
  // is that of the test program itself, so renaming the program means changing it here.
  WCHAR* name = util_GetProgramFileName();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(U16(name), u"settings_tests");
  util_FreeBuffer(name);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Item 26 fills the first word and item 39 the other two, but item 39 is read only from format
// version 5632 on. The two models differ in nothing but that version, one at the limit and one
// just below it.
TEST(ModelCapabilityWords, ReadFromTheHeaderByFormatVersion)
{
  const std::string items = "\"items\": {\"26\": 131072, \"39\": [4, 1073741824]}";
  mdbtest::Pair at(mdbtest::Source("", 5632, items));
  mdbtest::Pair below(mdbtest::Source("", 5631, items));
  ASSERT_EQ(at.status, 0);
  ASSERT_EQ(below.status, 0);
  ModelCapabilities caps{};
  ASSERT_EQ(mdb_ReadCapabilityWords(&at.model, &caps), 1);
  EXPECT_EQ(caps.words[0], 0x20000u);
  EXPECT_EQ(caps.words[1], 4u);
  EXPECT_EQ(caps.words[2], 0x40000000u);
  // The structure still holds the words of the first model, so the zeros below show that the older
  // format clears them and does not merely skip them.
  ASSERT_EQ(mdb_ReadCapabilityWords(&below.model, &caps), 1);
  EXPECT_EQ(caps.words[1], 0u);
  EXPECT_EQ(caps.words[2], 0u);
  EXPECT_EQ(mdb_ModelHasCapability(&at.model, CapBit(34)), 1);
  EXPECT_EQ(mdb_ModelHasCapability(&below.model, CapBit(34)), 0);
  EXPECT_EQ(mdb_ReadCapabilityWords(nullptr, &caps), 0);
  EXPECT_EQ(mdb_ReadCapabilityWords(&at.model, nullptr), 0);

  // Starts at -1 so that the 0 below must have been written by the call.
  int present = -1;
  EXPECT_EQ(util_HasAuthComponent(&at.model, &present), 1);
  EXPECT_EQ(present, 0);  // the outside component never exists here
  EXPECT_EQ(util_HasAuthComponent(nullptr, &present), 0);
}

TEST(ModelCapabilityWords, MaxCopiesNeedsBit62AndTheModelLimit)
{
  svc_test::Records r;
  mdbtest::Pair without(mdbtest::Source("", 8656, "\"items\": {\"26\": 0, \"39\": [0, 0]}"));
  // 1073741824 is bit 30 of the second capability word, and 32 + 30 = 62.
  mdbtest::Pair with(mdbtest::Source("", 8656, "\"items\": {\"26\": 0, \"39\": [1073741824, 0]}"));
  int maxCopies = 99;
  // Without the capability the call succeeds and leaves the number alone, so the caller's own
  // limit of 99 stands.
  EXPECT_EQ(ddm_AdjustMaxCopies(r.settings.data(), r.printerData.data(), &without.model, &without.linked, &maxCopies), 1);
  EXPECT_EQ(maxCopies, 99);
  // Bit 62 set but the model has no value for the limit: a failed read.
  EXPECT_EQ(ddm_AdjustMaxCopies(r.settings.data(), r.printerData.data(), &with.model, &with.linked, &maxCopies), 0);
  EXPECT_EQ(maxCopies, 99);
  EXPECT_EQ(ddm_AdjustMaxCopies(r.settings.data(), r.printerData.data(), &with.model, &with.linked, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
