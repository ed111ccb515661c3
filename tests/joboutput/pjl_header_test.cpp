// Tests of the PJL job header writer: conditions and connectors, suppression, hooks, the job ticket, the
// string library's lines, bounded output and text injection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_header.h"
#include "settings/setting_dictionary.h"
#include "tests/joboutput/pjl_standins/pjl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using pjltest::Command;
using pjltest::Cond;
using pjltest::kNoStandins;
using pjltest::kUel;
using pjltest::ModelJson;

// Settings used as condition inputs: copies (12, short), collate (18, short), duplex (16, short).
constexpr WORD kCopies = 12;
// The numbers are setting ids. Tests store a value under them with records_.Set, and a model's
// commands and conditions refer to the same ids.
constexpr WORD kCollate = 18;
constexpr WORD kDuplex = 16;

// Adds nothing to the shared fixture. Open loads a model from JSON, records_ holds the settings,
// and Header returns the written text, or "error <code>" when the writer fails. Settings stay in
// records_ across a second Open, so a test that reopens a model must set again whatever an earlier
// step changed.
class PjlHeaderTest : public pjltest::PjlFixture {};

TEST_F(PjlHeaderTest, ModelWithoutCommandsGivesTheExitLanguageOnly)
{
  Open(ModelJson(""));
  EXPECT_EQ(Header(), kUel);
}

TEST_F(PjlHeaderTest, CommandForms)
{
  // Covers three ways a record can go: a literal value, a value read from a setting (copies 3
  // gives QTY=3), and a guarded record. Cond takes mode, setting id, value type, value and
  // connector. The booklet record asks for duplex equal to 9, which is not set here, so its line
  // is missing from the expected text.
  Open(ModelJson(Command(1, 0, "@PJL SET RESOLUTION=", "600") + ", " + Command(2, kCopies, "@PJL SET QTY=") +
                 ", " + Command(3, 0, "@PJL SET BOOKLET=ON", "", Cond(1, kDuplex, 2, 9, 4))));
  records_.Set(kCopies, DDM_SHORT, 3);
  EXPECT_EQ(Header(), kUel + "@PJL SET RESOLUTION=600\n@PJL SET QTY=3\n");
}

// One record guarded by a condition list of settings 12, 18 and 16; each case sets them and expects the
// record written or not, or an error code.
TEST_F(PjlHeaderTest, ConditionConnectors)
{
  struct Case {
    const char* name;
    std::string conditions;
    // All three settings are given in each case, because a value left from the case before would
    // change the outcome.
    SHORT copies, collate, duplex;
    std::string expected;  // "Y" written, "" not, or "error <code>"
  };
  // A: copies = 2, B: collate = 1, C: duplex = 3.
  const auto a = [](int op) { return Cond(1, kCopies, 2, 2, op); };
  const auto b = [](int op) { return Cond(1, kCollate, 2, 1, op); };
  const auto c = [](int op) { return Cond(1, kDuplex, 2, 3, op); };
  // Connector 1 joins with "and", 2 with "or", 3 closes a group so that the next one is an
  // alternative, and 4 ends the list. With copies 0, collate 0 and duplex 3 the first group fails
  // at A, yet C alone gets the record written.
  const std::string aAndBOrC = a(1) + ", " + b(3) + ", " + c(4);
  // "And" does not bind tighter than "or": for A or B and C with copies 2 and duplex 0, reading it
  // as A or (B and C) would write the record, but "" is expected. Connectors 5 and 6 negate their
  // condition, 6 also ending the list. A malformed condition gives an error in place of the whole
  // header instead of counting as not met.
  const std::vector<Case> cases = {
      {"A and B, or C: A and B hold", aAndBOrC, 2, 1, 0, "Y"},
      {"A and B, or C: only C holds", aAndBOrC, 0, 0, 3, "Y"},
      {"A and B, or C: A fails, C fails", aAndBOrC, 0, 1, 0, ""},
      {"A and B, or C: A holds, B fails, C holds", aAndBOrC, 2, 0, 3, "Y"},
      {"A or B: A holds", a(2) + ", " + b(4), 2, 0, 0, "Y"},
      {"A or B: B holds", a(2) + ", " + b(4), 0, 1, 0, "Y"},
      {"A or B: neither", a(2) + ", " + b(4), 0, 0, 0, ""},
      {"(A or B) and C: A holds, C fails", a(2) + ", " + b(1) + ", " + c(4), 2, 0, 0, ""},
      {"(A or B) and C: A and C hold", a(2) + ", " + b(1) + ", " + c(4), 2, 0, 3, "Y"},
      {"not A, then C: A met skips to after its group", a(5) + ", " + c(4), 2, 0, 3, ""},
      {"not A, then C: A not met goes on to C", a(5) + ", " + c(4), 0, 0, 3, "Y"},
      {"end negated: met", a(6), 2, 0, 0, ""},
      {"end negated: not met", a(6), 0, 0, 0, "Y"},
      {"end of group that fails, nothing after", a(3), 0, 0, 0, ""},
      {"connector outside 1-6", a(7), 2, 0, 0, "error -450"},
      {"numeric mode 9 without a range test", Cond(9, kCopies, 2, 2, 4), 2, 0, 0, "error -160"},
      {"numeric mode 0", Cond(0, kCopies, 2, 2, 4), 2, 0, 0, "error -160"},
      {"mode 3 (less than) holds", Cond(3, kCopies, 2, 5, 4), 2, 0, 0, "Y"},
      {"mode 6 (at least) fails", Cond(6, kCopies, 2, 5, 4), 2, 0, 0, ""},
      {"mode 2 differs from the value", Cond(2, kCopies, 2, 5, 4), 2, 0, 0, "Y"},
      {"value type differs from the setting's", Cond(1, kCopies, 3, 2, 4), 2, 0, 0, "error -420"},
      {"setting id in no range", Cond(1, 9000, 2, 2, 4), 2, 0, 0, "error -410"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(ModelJson(Command(1, 0, "@PJL SET X=", "Y", k.conditions)));
    records_.Set(kCopies, DDM_SHORT, k.copies);
    records_.Set(kCollate, DDM_SHORT, k.collate);
    records_.Set(kDuplex, DDM_SHORT, k.duplex);
    const std::string header = Header();
    // rfind with position 0 is a prefix test. An error case is compared as it stands, since no
    // exit language comes before an error code.
    if (k.expected.rfind("error", 0) == 0) {
      EXPECT_EQ(header, k.expected);
    } else {
      EXPECT_EQ(header, kUel + (k.expected.empty() ? "" : "@PJL SET X=Y\n"));
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kPagesPerSheet = 295;
constexpr WORD kLayout = 321;
constexpr WORD kJobType = 334;
constexpr WORD kJobNameMode = 335;
constexpr WORD kRepeatMode = 336;
constexpr WORD kBookletOn = 446;
constexpr WORD kBookletTray = 1328;
constexpr WORD kAccountOn = 5203;
constexpr WORD kOwnerSource = 5127;
constexpr WORD kUserText = 5121;
// The owner line has no flag in this set. It depends on setting 5203, so tests that want it must
// switch that setting on as well.
constexpr unsigned kLibraryFlags = PJL_FLAG_NUP_LINE | PJL_FLAG_HOST_ADDRESS | PJL_FLAG_HOST_NAME;

TEST_F(PjlHeaderTest, PaperRangeConditionsGoToTheRegisteredTest)
{
  Open(ModelJson(Command(1, 0, "@PJL SET X=", "Y", Cond(9, kCopies, 2, 2, 4))));
  // Static so that the lambda can read it without a capture, which keeps the lambda convertible to
  // a plain function pointer.
  static int answer = 0;
  pjl_SetPaperRangeTest([](HANDLE, ModelDatabase*, ModelDatabase*, const MdbCondition*, void*, void*) {
    return answer;
  });
  struct Case {
    int answer;
    std::string expected;
  };
  // The callback's answer has three meanings: 1 meets the condition, 0 does not, and a negative
  // number becomes the error code of the header.
  for (const Case& k : std::vector<Case>{{1, kUel + "@PJL SET X=Y\n"}, {0, kUel}, {-170, "error -170"}}) {
    SCOPED_TRACE(k.answer);
    answer = k.answer;
    EXPECT_EQ(Header(), k.expected);
  }
  // The registration outlives the test object. Left in place, it would break the
  // ConditionConnectors case that expects -160 for mode 9 with no test registered.
  pjl_SetPaperRangeTest(nullptr);
}

TEST_F(PjlHeaderTest, RepeatModeLeavesOutRepeatedKeys)
{
  // Record 1 has no flag bit 0: in setting-336 mode it is left out and its key kept; record 2 has the same key
  // and is left out although it has the bit; record 3 has the bit and a key of its own.
  const std::string records = Command(1, 0, "@PJL SET X=", "1", "", 0) + ", " +
                              Command(2, 0, "@PJL SET X=", "2", "", 1) + ", " + Command(3, 0, "@PJL SET Y=", "3", "", 1);
  Open(ModelJson(records));
  // With setting 336 not set, neither the flag bit nor a repeated key matters and all three lines
  // appear. Records 1 and 2 share a key though their values differ, so the value is not part of
  // it.
  EXPECT_EQ(Header(), kUel + "@PJL SET X=1\n@PJL SET X=2\n@PJL SET Y=3\n");
  records_.Set(kRepeatMode, DDM_BYTE, 1);
  EXPECT_EQ(Header(), kUel + "@PJL SET Y=3\n");
}

TEST_F(PjlHeaderTest, RepeatModeMatchesBareAttributesWithOrWithoutQuote)
{
  // Here all commands are alike, so the key comes from the value, up to its '='. Once the JSON
  // escapes are resolved, record 1 holds "@FOO=1" with its quotation marks and record 2 holds
  // @FOO=2 without. Both must give the key @FOO, or record 2, which has the bit, would be written.
  const std::string records = Command(1, 0, "@PJL SET JOBATTR=", "\\\"@FOO=1\\\"", "", 0) + ", " +
                              Command(2, 0, "@PJL SET JOBATTR=", "@FOO=2", "", 1) + ", " +
                              Command(3, 0, "@PJL SET JOBATTR=", "NOEQUALS", "", 0);
  Open(ModelJson(records, PJL_FLAG_JOBATTR));
  records_.Set(kRepeatMode, DDM_BYTE, 1);
  // A value without '=' is always written.
  EXPECT_EQ(Header(), kUel + "@PJL SET JOBATTR=NOEQUALS\n");
}

TEST_F(PjlHeaderTest, BookletPlaceholderAndCount)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  struct Case {
    const char* name;
    unsigned flags;
    WORD count;
    std::string line;
  };
  // A count of 0 means not yet known: the line is filled with spaces and its position is reported.
  // A count of 7 is written directly.
  const std::vector<Case> cases = {
      {"placeholder", PJL_FLAG_BOOKLET_COUNT, 0, std::string(20, ' ')},
      {"placeholder, JOBATTR", PJL_FLAG_BOOKLET_COUNT | PJL_FLAG_JOBATTR, 0, std::string(38, ' ')},
      {"known count", PJL_FLAG_BOOKLET_COUNT, 7, "@BKTP=7"},
      {"known count, JOBATTR", PJL_FLAG_BOOKLET_COUNT | PJL_FLAG_JOBATTR, 7, "@PJL SET JOBATTR=\"@BKTP=7\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(ModelJson(Command(1, 0, "%HOOK"), k.flags, pjltest::CapWord1(PJL_CAP_JOB_TICKET)));
    records_.Set(kLayout, DDM_BYTE, 2);
    records_.Set(kBookletOn, DDM_BYTE, 1);
    records_.Set(kBookletTray, DDM_BOOL, 1);
    // Turns off the string library's lines, so that the booklet line is the only thing the hook
    // adds.
    Context().libraryLines = 0;
    Context().bookletCount = k.count;
    // With a known count the expected offset is 0, which shows that the writer resets the field
    // and does not merely leave it alone.
    Context().placeholderOffset = 1234;  // left from an earlier header
    const std::string header = Header("SPDATA");
    const std::string ticket = "<JT sp=6 booklet=1/>\n";
    EXPECT_EQ(header, ticket + kUel + k.line + "\n");
    // The offset counts the ticket and the exit language before the placeholder.
    EXPECT_EQ(context_.placeholderOffset, k.count == 0 ? ticket.size() + kUel.size() : 0u);
  }
  // A held job of type 3 gets no booklet line.
  Open(ModelJson(Command(1, 0, "%HOOK"), PJL_FLAG_BOOKLET_COUNT, pjltest::CapWord1(PJL_CAP_HELD_TYPE3)));
  records_.Set(kJobType, DDM_BYTE, 3);
  Context().libraryLines = 0;
  EXPECT_EQ(Header(), kUel);
}

TEST_F(PjlHeaderTest, StringLibraryLines)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  Open(ModelJson(Command(1, 0, "%HOOK"), kLibraryFlags));
  records_.Set(kPagesPerSheet, DDM_BYTE, 2);
  records_.Set(kAccountOn, DDM_BOOL, 1);
  // The order is fixed: the owner line falls between host address and host name, although it is
  // switched by a setting and the others by model flags.
  EXPECT_EQ(Header(), kUel + "@NUP=1\n@HOST=192.0.2.7\n@OWN=5:HOSTUSER:2:0\n@HNAM=WS32\n");
  // Without the library-lines flag the hook writes nothing.
  Context().libraryLines = 0;
  EXPECT_EQ(Header(), kUel);
  Context().libraryLines = 1;
  // JOBATTR mode wraps each line.
  Open(ModelJson(Command(1, 0, "%HOOK"), kLibraryFlags | PJL_FLAG_JOBATTR));
  EXPECT_EQ(Header(), kUel + "@PJL SET JOBATTR=\"@NUP=1\"\n@PJL SET JOBATTR=\"@HOST=192.0.2.7\"\n"
                             "@PJL SET JOBATTR=\"@OWN=5:HOSTUSER:2:0\"\n@PJL SET JOBATTR=\"@HNAM=WS32\"\n");
  // Account off: no owner line.
  records_.Set(kAccountOn, DDM_BOOL, 0);
  // Pages per sheet is still 2 from the start of the test, which is why the @NUP line appears
  // without being set again.
  Open(ModelJson(Command(1, 0, "%HOOK"), PJL_FLAG_NUP_LINE));
  EXPECT_EQ(Header(), kUel + "@NUP=1\n");
}

TEST_F(PjlHeaderTest, OwnerTextFromSettingsIsFiltered)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  // No model flags, so the owner line stands alone in the output.
  Open(ModelJson(Command(1, 0, "%HOOK"), 0));
  records_.Set(kAccountOn, DDM_BOOL, 1);
  records_.Set(kOwnerSource, DDM_USHORT, 1);  // owner from setting 5121
  records_.SetText(kUserText, u"alice");
  EXPECT_EQ(Header(), kUel + "@OWN=3:alice:0:11\n");
  records_.SetText(kUserText, u"al\tice");
  // A control character does not get cut out of the name: the tab makes the whole name give way to
  // UnknownUser, while the other fields of the line stay the same.
  EXPECT_EQ(Header(), kUel + "@OWN=3:UnknownUser:0:11\n");
}

TEST_F(PjlHeaderTest, StringLibraryFailures)
{
  if (!InstallStandin("pjl_standin_strings_partial", pjltest::kStringLibrary)) GTEST_SKIP() << kNoStandins;
  Open(ModelJson(Command(1, 0, "%HOOK"), kLibraryFlags));
  records_.Set(kPagesPerSheet, DDM_BYTE, 2);
  EXPECT_EQ(Header(), "error -510") << "a missing export";
  // Puts the complete library in place of the partial one, so the cases below fail for their own
  // reason and not for the missing export.
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  struct Case {
    const char* name;
    const char* variable;
    const char* value;
  };
  // The second case returns a text that would add a PJL command of its own to the header. The
  // expected result is a failed header, not one with just that line left out.
  const std::vector<Case> cases = {
      {"a call that fails", "PJL_STANDIN_FAIL", "DHGetVOTRStringOfNup"},
      {"a line end inside a library text", "PJL_STANDIN_OWNER", "@OWN=x\n@PJL SET EVIL=1"},
  };
  // The owner text is asked for only with the account on; without this the second case would not
  // reach the altered string.
  records_.Set(kAccountOn, DDM_BOOL, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ::setenv(k.variable, k.value, 1);
    // EXPECT and not ASSERT: the loop must go on to clear the variable even after a mismatch, or
    // the next case would inherit it.
    EXPECT_EQ(Header(), "error -510");
    ::unsetenv(k.variable);
  }
  // The model is not reopened, so this also expects a library used by earlier headers to be missed
  // as soon as its file is gone.
  std::filesystem::remove(folder_.Host() + "/" + pjltest::kStringLibrary);
  EXPECT_EQ(Header(), "error -510") << "no library";
}

TEST_F(PjlHeaderTest, JobTicket)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  const std::string ticket = "<JT sp=4 booklet=0/>\n";
  Open(ModelJson("", 0, pjltest::CapWord1(PJL_CAP_JOB_TICKET)));
  // The ticket goes before the exit language, unlike the lines of the records, which follow it.
  // sp=4 is the length of "SPIN".
  EXPECT_EQ(Header("SPIN"), ticket + kUel);
  EXPECT_EQ(Header(), kUel) << "no SPInfo, no ticket";
  struct Case {
    const char* name;
    const char* fail;
    std::string expected;
  };
  // Failures fall into two kinds. Once the library has accepted the settings, a failed data call
  // or an empty ticket fails the header; with no handle or with refused settings, the header is
  // written without a ticket.
  const std::vector<Case> cases = {
      {"data call fails", "data", "error -730"},
      {"empty ticket after a failed size query", "empty", "error -720"},
      {"no handle", "init", kUel},
      {"settings refused", "setsp", kUel},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ::setenv("PJL_STANDIN_FAIL", k.fail, 1);
    EXPECT_EQ(Header("SPIN"), k.expected);
    ::unsetenv("PJL_STANDIN_FAIL");
  }
  // A library lacking one export gives no ticket, not an error.
  ASSERT_TRUE(InstallStandin("pjl_standin_ticket_partial", pjltest::kTicketLibrary));
  EXPECT_EQ(Header("SPIN"), kUel);
  std::filesystem::remove(folder_.Host() + "/" + pjltest::kTicketLibrary);
  // A missing library file is an error, whereas the incomplete library above only costs the
  // ticket.
  EXPECT_EQ(Header("SPIN"), "error -610");
  // Without capability bit 61 no library is asked.
  Open(ModelJson(""));
  // The library file is still deleted at this point, so getting a plain header and not -610 proves
  // that it was not looked for.
  EXPECT_EQ(Header("SPIN"), kUel);
}

TEST_F(PjlHeaderTest, LibraryNamesMustBeBareFileNames)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  Open("{\"file\": \"PJLT.DDD\", \"model\": \"PJL test\", \"version\": \"MDB:1.0.0\", \"format\": 8656, "
       "\"items\": {\"2\": 4096, \"20\": \"..\\\\MIRELPJL.DLL\", \"26\": 4}, \"records\": [" +
       Command(1, 0, "%HOOK") + "]}");
  records_.Set(kPagesPerSheet, DDM_BYTE, 2);
  EXPECT_EQ(Header(), "error -510");
}

TEST_F(PjlHeaderTest, NeverWritesPastTheCapacity)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  // Brings the ticket, a literal value, the hook's lines and a value from a setting into one
  // header, so that the shrinking capacity runs out inside each kind of output in turn.
  Open(ModelJson(Command(1, 0, "@PJL SET RESOLUTION=", "600") + ", " + Command(2, 0, "%HOOK") + ", " +
                     Command(3, kCopies, "@PJL SET QTY="),
                 kLibraryFlags | PJL_FLAG_BOOKLET_COUNT, pjltest::CapWord1(PJL_CAP_JOB_TICKET)));
  records_.Set(kPagesPerSheet, DDM_BYTE, 2);
  records_.Set(kAccountOn, DDM_BOOL, 1);
  records_.Set(kCopies, DDM_SHORT, 12);
  const std::string full = Header("SPIN");
  // Without a ticket in the full text the loop would pass while leaving the ticket's bounds
  // untested.
  ASSERT_EQ(full.rfind("<JT", 0), 0u);
  // The loop includes capacity equal to the text's length, which must still fail because the
  // terminator needs one more byte. A text of 100 characters fits from 101 on.
  for (DWORD capacity = 1; capacity <= full.size(); ++capacity) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(Header("SPIN", capacity), "error -310");
  }
  EXPECT_EQ(Header("SPIN", static_cast<DWORD>(full.size() + 1)), full);
}

TEST_F(PjlHeaderTest, UserTextsCannotInjectLines)
{
  constexpr WORD kJobName = 36902;
  constexpr WORD kJobText = 1831;
  constexpr WORD kAccount = 435;
  struct Case {
    const char* name;
    unsigned flags;
    std::string records;
    std::u16string document;
    std::u16string jobText;
    std::string expected;
  };
  const std::string jobName = Command(1, kJobName, "@PJL SET JOBNAME=");
  const std::string jobText = Command(1, kJobText, "@PJL SET JOBNAME=");
  const std::string attrName = Command(1, kJobName, "@PJL SET JOBATTR=", "@JOBN=");
  const std::string attrText = Command(1, kJobText, "@PJL SET JOBATTR=");
  // A text with a line end or, in JOBATTR mode, a quotation mark loses its whole line while the
  // rest of the header is still written. In that mode the value is wrapped in quotation marks, so
  // a"b would close them early.
  const std::vector<Case> cases = {
      {"plain job name", 0, jobName, u"report", u"", "@PJL SET JOBNAME=report\n"},
      {"job name with a line end", 0, jobName, u"a\n@PJL X", u"", ""},
      {"job name with a quotation mark, JOBATTR", PJL_FLAG_JOBATTR, attrName, u"a\"b", u"", ""},
      {"job name, JOBATTR", PJL_FLAG_JOBATTR, attrName, u"ab", u"", "@PJL SET JOBATTR=\"@JOBN=ab\"\n"},
      {"job text with a carriage return", 0, jobText, u"", u"x\r@PJL", ""},
      {"job text with a quotation mark, JOBATTR", PJL_FLAG_JOBATTR, attrText, u"", u"x\"y", ""},
      {"job text, JOBATTR", PJL_FLAG_JOBATTR, attrText, u"", u"xy", "@PJL SET JOBATTR=\"xy\"\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(ModelJson(k.records, k.flags));
    records_.SetText(kJobText, k.jobText);
    records_.Set(kJobNameMode, DDM_BYTE, 0);
    // The context holds only a pointer into the case's string, which must therefore outlive the
    // Header call; the vector keeps it alive until the test ends.
    Context().documentName = k.document.c_str();
    EXPECT_EQ(Header(), kUel + k.expected);
  }
  // The account number loses its leading zeros and is not quoted in JOBATTR mode.
  Open(ModelJson(Command(1, kAccount, "@PJL SET JOBATTR=", "") , PJL_FLAG_JOBATTR));
  records_.SetText(kAccount, u"0012");  // the field holds four characters
  Context().documentName = nullptr;
  EXPECT_EQ(Header(), kUel + "@PJL SET JOBATTR=12\n");
}

TEST_F(PjlHeaderTest, OneTimeTextIsWrittenOnce)
{
  constexpr WORD kOneTime = 329;
  Open(ModelJson(Command(1, kOneTime, "@PJL COMMENT ")));
  // The field holds ANSI bytes: "NOTE" then zeros.
  const std::u16string bytes{static_cast<char16_t>('N' | 'O' << 8), static_cast<char16_t>('T' | 'E' << 8)};
  // On a little-endian host the first unit, 0x4F4E, lies in memory as 4E 4F, the bytes of "NO",
  // and the second as "TE". This lets the UTF-16 setter store an ANSI text.
  records_.SetText(kOneTime, bytes);
  EXPECT_EQ(Header(), kUel + "@PJL COMMENT NOTE\n");
  // A successful Header changes the settings: the same model and records give a different text the
  // second time.
  EXPECT_EQ(Header(), kUel) << "the text is emptied after its first use";

  // A header that fails after the line was written is discarded, so the text must survive for the next one;
  // so must it when the buffer runs out.
  struct Case {
    const char* name;
    std::string after;  // records that follow the one-time line
    DWORD capacity;
    std::string expected;
  };
  // Both failures must come after the one-time line. In the first, connector 7 in record 2 stops
  // the header; in the second, record 2's line alone takes 57 bytes, 16 of command, 40 of value
  // and a line end, which cannot fit in 40.
  const std::vector<Case> cases = {
      {"a later record fails", ", " + Command(2, 0, "@PJL SET X=", "Y", Cond(1, kCopies, 2, 2, 7)), 8192,
       "error -450"},
      {"the buffer runs out", ", " + Command(2, 0, "@PJL SET LONGER=", std::string(40, 'Y')), 40, "error -310"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(ModelJson(Command(1, kOneTime, "@PJL COMMENT ") + k.after));
    records_.Set(kCopies, DDM_SHORT, 2);
    records_.SetText(kOneTime, bytes);
    EXPECT_EQ(Header("", k.capacity), k.expected);
    // The text is not stored again before this header, so NOTE can only come from the field that
    // the failed header left untouched. The model now has the one-time record alone, so nothing
    // else can fail.
    Open(ModelJson(Command(1, kOneTime, "@PJL COMMENT ")));
    EXPECT_EQ(Header(), kUel + "@PJL COMMENT NOTE\n") << "the text is kept";
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
