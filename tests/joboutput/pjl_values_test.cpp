// Tests of the PJL value forms: paper names, feed edge, job and user names, sorted lists, delayed time and
// the forms by value type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "tests/platform/western_system.h"
#include "joboutput/pjl_values.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/joboutput/pjl_standins/pjl_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Checks the text that follows a PJL prefix for one setting or job property at a time. A test puts
// typed values into records_, or changes the context, the user name or the clock, and then calls
// Value, which runs the formatter on a fresh buffer and turns its result into one comparable
// string. Records stay in place between calls within a test, so the order of the steps matters.
// The user name and the clock are set through platform calls outside the fixture, and the tests
// that change them put them back.
constexpr WORD kPaperA = 410;
constexpr WORD kFeedSource = 409;
constexpr WORD kFeedEdge = 412;
constexpr WORD kListFirst = 1834;
constexpr WORD kDelayHour = 451;
constexpr WORD kDelayMinute = 452;
constexpr WORD kJobNameMode = 335;
constexpr WORD kJobText = 1831;

class PjlValuesTest : public pjltest::PjlFixture {
 protected:
  // The value form after the prefix "P=", "(nothing)" or "error <code>".
  std::string Value(WORD id, DWORD flags = 0)
  {
    // State and output are built anew on every call, so one case cannot leave text or progress
    // behind for the next.
    PjlWriterState state{&context_, nullptr, nullptr, nullptr, flags, {}, 0};
    std::vector<char> buffer(512);
    PjlOutput out = pjl_MakeOutput(buffer.data(), static_cast<DWORD>(buffer.size()));
    const LONG n = pjl_FormatSettingValue(nullptr, nullptr, "P=", id, &context_, &state, &out);
    // The sign of the result carries the outcome: below zero is an error code, zero means the
    // setting yields no text, and above zero is the length, which must agree with the count kept
    // in the output.
    if (n < 0) return "error " + std::to_string(n);
    if (n == 0) return "(nothing)";
    EXPECT_EQ(static_cast<DWORD>(n), out.length);
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
};

TEST_F(PjlValuesTest, FormsByType)
{
  struct Case {
    const char* name;
    WORD id;
    WORD type;
    LONG value;
    std::string expected;
  };
  // The values are picked to expose a wrong width or sign: 65535 read as a signed short would
  // print -1, and byte 200 read as signed would print -56.
  const std::vector<Case> cases = {
      {"BOOL on", 5203, DDM_BOOL, 1, "P=ON"},
      {"BOOL off", 5203, DDM_BOOL, 0, "P=OFF"},
      {"short, negative", 12, DDM_SHORT, -3, "P=-3"},
      {"unsigned short", 265, DDM_USHORT, 65535, "P=65535"},
      {"byte", 295, DDM_BYTE, 200, "P=200"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    records_.Set(k.id, k.type, k.value);
    EXPECT_EQ(Value(k.id), k.expected);
  }
  // No record was set for 9000, which is an error and not an empty value.
  EXPECT_EQ(Value(9000), "error -410");
}

TEST_F(PjlValuesTest, PaperNames)
{
  struct Case {
    LONG code;
    std::string expected;
  };
  // Codes 7 and 256 have no name here and must fail, although 256 lies just below the named codes
  // 258 and 261.
  const std::vector<Case> cases = {{9, "P=A4"},          {1, "P=INCH85_11"}, {43, "P=HAGAKI"}, {261, "P=SRA3"},
                                   {258, "P=16KAI"},     {7, "error -610"},  {256, "error -610"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    records_.Set(kPaperA, DDM_USHORT, k.code);
    EXPECT_EQ(Value(kPaperA), k.expected);
  }
}

TEST_F(PjlValuesTest, UserPaperNamesTheFormSizeInFeedOrder)
{
  const std::u16string model = folder_.WriteModel(pjltest::ModelJson(""));
  HANDLE printer = folder_.Install(u"pjl paper", ctxtest::DriverPath(model));
  ASSERT_NE(printer, nullptr);
  WCHAR name[USER_PAPER_NAME_CHARS] = {};
  // Slot 0 belongs to paper code 262 and the next slot to 263, for which no form is added. The
  // form has to carry exactly this generated name to be found.
  ASSERT_TRUE(ddm_FormatUserPaperName(0, name));
  FORM_INFO_1W form{};
  form.pName = name;
  // Form sizes are in thousandths of a millimetre, so 210000 by 297000 comes out as 210 and 297.
  form.Size = {210000, 297000};
  form.ImageableArea = {0, 0, 210000, 297000};
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<BYTE*>(&form)));
  Context().printer = printer;
  struct Case {
    const char* name;
    LONG code, source, feed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"short edge: width first", 262, 4, 2, "P=UNFIXED:210:297"},
      {"long edge: length first", 262, 4, 1, "P=UNFIXED:297:210"},
      {"feed source without an edge setting", 262, 7, 2, "error -610"},
      {"slot without a form", 263, 4, 2, "error -610"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    records_.Set(kPaperA, DDM_USHORT, k.code);
    records_.Set(kFeedSource, DDM_USHORT, k.source);
    records_.Set(kFeedEdge, DDM_BYTE, k.feed);
    EXPECT_EQ(Value(kPaperA), k.expected);
  }
}

TEST_F(PjlValuesTest, SortedList)
{
  // This has to run before the loop below fills the list, since the records then stay set.
  EXPECT_EQ(Value(kListFirst), "(nothing)");
  // The result 3:5:12 shows three rules at once: the second 5 is merged, 1, 9999 and 0 are left
  // out, and the order is numeric, as a text sort would put 12 before 3.
  const LONG values[] = {5, 3, 5, 1, 9999, 0, 12};
  for (size_t i = 0; i < std::size(values); ++i) {
    records_.Set(static_cast<WORD>(kListFirst + i), DDM_USHORT, values[i]);
  }
  EXPECT_EQ(Value(kListFirst), "P=3:5:12");
}

TEST_F(PjlValuesTest, JobName)
{
  const platformtest::WesternSystem western;  // the Western code page's bytes
  struct Case {
    const char* name;
    std::u16string document;
    DWORD flags;
    std::string expected;
  };
  // Without the flag a name longer than 12 bytes is dropped whole; with it, a long name is cut at
  // 64 bytes. The literal with the control character is split in two because the b would otherwise
  // be read as another hex digit.
  const std::vector<Case> cases = {
      {"12 bytes", u"abcdefghijkl", 0, "P=abcdefghijkl"},
      {"13 bytes without double-byte names", u"abcdefghijklm", 0, "(nothing)"},
      {"13 bytes with them", u"abcdefghijklm", PJL_FLAG_DBCS_JOB_NAME, "P=abcdefghijklm"},
      {"70 bytes cut to 64", std::u16string(70, u'x'), PJL_FLAG_DBCS_JOB_NAME, "P=" + std::string(64, 'x')},
      {"blanks only", u"   ", 0, "(nothing)"},
      {"a byte outside the ranges", u"caf\u00e9", 0, "(nothing)"},
      {"a control character", u"a\x1b" u"b", 0, "(nothing)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The context gets a pointer into the case, which stays valid because k refers to an element
    // of cases and not to a copy.
    Context().documentName = k.document.c_str();
    EXPECT_EQ(Value(PJL_ID_JOB_NAME, k.flags), k.expected);
  }
  Context().documentName = nullptr;
  EXPECT_EQ(Value(PJL_ID_JOB_NAME), "(nothing)");
}

TEST_F(PjlValuesTest, JobTextFollowsItsMode)
{
  records_.SetText(kJobText, u"memo");
  Context().documentName = u"doc";
  struct Case {
    LONG mode;
    std::string expected;
  };
  // Mode 0 takes the stored text, mode 1 the document name, and an unknown mode is an error even
  // though both texts are present.
  for (const Case& k : std::vector<Case>{{0, "P=memo"}, {1, "P=doc"}, {2, "error -620"}}) {
    SCOPED_TRACE(k.mode);
    records_.Set(kJobNameMode, DDM_BYTE, k.mode);
    EXPECT_EQ(Value(kJobText), k.expected);
  }
}

TEST_F(PjlValuesTest, UserNameFilter)
{
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Unlike a job name, an unusable user name is replaced by UnknownUser and not left out, while
  // one that is only too long is cut.
  const std::vector<Case> cases = {
      {"plain", "alice", "alice"},
      {"tab", "al\tice", "UnknownUser"},
      {"spaces only", "   ", "UnknownUser"},
      {"empty", "", "UnknownUser"},
      {"byte outside the ranges", "caf\xe9", "UnknownUser"},
      {"cut at 255", std::string(300, 'a'), std::string(255, 'a')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    char out[PJL_USER_NAME_BYTES + 1] = {};
    pjl_FilterUserName(k.input.c_str(), PJL_USER_NAME_BYTES, out, sizeof out);
    EXPECT_EQ(std::string(out), k.expected);
  }
  plat_SetUserName(u"bob");
  records_.Set(5203, DDM_BOOL, 1);
  EXPECT_EQ(Value(PJL_ID_USER_NAME), "P=bob");
  plat_SetUserName(u"bo\nb");
  EXPECT_EQ(Value(PJL_ID_USER_NAME), "P=UnknownUser");
  // Account off with user information on: no user name at all.
  records_.Set(5203, DDM_BOOL, 0);
  records_.Set(1333, DDM_BOOL, 1);
  // The user name still holds a newline here, so an empty result shows that the settings are
  // decided before the replacement name comes into play.
  EXPECT_EQ(Value(PJL_ID_USER_NAME), "(nothing)");
  // The name was set outside the fixture, so it is reset for the tests that follow.
  plat_SetUserName(nullptr);
}

TEST_F(PjlValuesTest, DelayedTimeMovesToTheNextDay)
{
  struct Case {
    const char* name;
    LONGLONG now;  // seconds since 1970, UTC (the time zone is UTC)
    LONG hour, minute;
    std::string expected;
  };
  constexpr LONGLONG k20260310 = 1773100800;  // 2026-03-10 00:00
  // A time already past moves to the next day, but the current minute still counts as today. Day
  // 10 plus 21 is March 31; at 12:00 the time 06:05 is over, so the date must roll into April.
  const std::vector<Case> cases = {
      {"00:00 set at 23:59", k20260310 + 23 * 3600 + 59 * 60, 0, 0, "P=2026:03:11:00:00"},
      {"later today", k20260310 + 8 * 3600, 9, 30, "P=2026:03:10:09:30"},
      {"the current minute", k20260310 + 8 * 3600, 8, 0, "P=2026:03:10:08:00"},
      {"month end", k20260310 + 21 * 86400 + 12 * 3600, 6, 5, "P=2026:04:01:06:05"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plat_SetClock(k.now, 0);
    records_.Set(kDelayHour, DDM_BYTE, k.hour);
    records_.Set(kDelayMinute, DDM_BYTE, k.minute);
    EXPECT_EQ(Value(PJL_ID_DELAY_TIME), k.expected);
  }
  plat_ClearClock();
}

TEST_F(PjlValuesTest, MonitorJobId)
{
  EXPECT_EQ(Value(PJL_ID_MONITOR_JOB), "(nothing)");
  Context().monitorIdFlag = 1;
  std::strcpy(Context().monitorJobId, "CL01.JB0001");
  EXPECT_EQ(Value(PJL_ID_MONITOR_JOB), "P=CL01.JB0001");
  // Every byte of the field is filled, so the formatter has to stop at the fixed width and cannot
  // rely on finding a zero.
  std::memset(Context().monitorJobId, 'A', sizeof Context().monitorJobId);  // no terminator
  EXPECT_EQ(Value(PJL_ID_MONITOR_JOB), "P=" + std::string(PJL_MONITOR_ID_BYTES, 'A'));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
