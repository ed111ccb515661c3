// Tests of the PJL trailer, the exit language, end of job and the header size allowance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_trailer.h"
#include "tests/joboutput/pjl_standins/pjl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using pjltest::kNoStandins;
using pjltest::kUel;
using pjltest::ModelJson;

// Checks the closing bytes of a job and the size allowances a caller reserves before writing. Each
// test opens a model made from JSON flags, asks a size function for a number, then either runs the
// matching writer or compares the number with a sum worked out by hand. The model must be open
// first, because the size and write calls take both of its halves from pair_. The last test joins
// the two sides by building a header within the computed allowance.
class PjlTrailerTest : public pjltest::PjlFixture {
 protected:
  // The buffer is filled with 0xEE so that the zero found at index n must come from the writer;
  // the returned length leaves that terminator out. A negative result becomes text such as "error
  // -310", so one string comparison covers success and failure.
  std::string Written(LONG (*write)(ModelDatabase*, ModelDatabase*, char*, DWORD), DWORD capacity = 64)
  {
    std::vector<char> buffer(capacity, '\xEE');
    const LONG n = write(&pair_->model, &pair_->linked, buffer.data(), capacity);
    if (n < 0) return "error " + std::to_string(n);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
};

TEST_F(PjlTrailerTest, TrailerAndEndOfJobByMode)
{
  struct Case {
    const char* name;
    unsigned flags;
    std::string eoj;
    LONG trailerSize, eojSize;
  };
  const std::vector<Case> cases = {
      {"JOBATTR", PJL_FLAG_JOBATTR, "@PJL EOJ\n", 23, 14},
      {"plain", 0, "@EOJO\n", 20, 11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(ModelJson("", k.flags));
    // The allowances are the text plus 5: with JOBATTR, 9 bytes of exit language and 9 of "@PJL
    // EOJ" with its newline give 18 + 5 = 23, and end of job alone gives 9 + 5 = 14.
    EXPECT_EQ(pjl_GetTrailerSize(&pair_->model, &pair_->linked), k.trailerSize);
    EXPECT_EQ(pjl_GetEojSize(&pair_->model, &pair_->linked), k.eojSize);
    EXPECT_EQ(Written(pjl_WriteTrailer), kUel + k.eoj);
    EXPECT_EQ(Written(pjl_WriteEoj), k.eoj);
    // Exactly the allowance minus its slack is needed; one byte less fails without writing past the end.
    const DWORD needed = static_cast<DWORD>(kUel.size() + k.eoj.size() + 1);
    EXPECT_EQ(Written(pjl_WriteTrailer, needed), kUel + k.eoj);
    EXPECT_EQ(Written(pjl_WriteTrailer, needed - 1), "error -310");
  }
  EXPECT_EQ(pjl_GetUelSize(), 14);
  char uel[10];
  EXPECT_EQ(pjl_WriteUel(uel, sizeof uel), 9);
  EXPECT_EQ(std::string(uel), kUel);
  // Nine bytes hold the sequence but not its terminator, so the call must fail.
  EXPECT_EQ(pjl_WriteUel(uel, 9), PJL_ERR_COPY);
}

TEST_F(PjlTrailerTest, HeaderAllowance)
{
  constexpr unsigned kAll = PJL_FLAG_BOOKLET_COUNT | PJL_FLAG_NUP_LINE | PJL_FLAG_HOST_ADDRESS | PJL_FLAG_HOST_NAME;
  struct Case {
    const char* name;
    unsigned flags;
    int modelType;
    std::string items;
    LONG expected;
  };
  const std::vector<Case> cases = {
      // 4096 + 9 + 84 + 47 (owner) + 178 + 5
      {"plain, no lines", 0, 1, "", 4419},
      // 4096 + 9 + 20 + 84 + 41 + 37 + 67 + 66 + 66 + 178 + 5
      {"JOBATTR, every line", kAll | PJL_FLAG_JOBATTR, 1, "", 4669},
      // 4096 + 9 + 84 + 23 + 18 + 48 + 47 + 47 + 178 + 5
      {"plain, every line", kAll, 1, "", 4555},
      // plain, no lines, plus 3 x 80 + 21
      {"fax model", 0, 2, "", 4419 + 261},
      {"fax model, JOBATTR", PJL_FLAG_JOBATTR, 2, "", 4419 + 20 + 19 + 240 + 91},
      {"no command allowance", 0, 1, "\"2\": 0", PJL_ERR_NO_SIZE},
      {"fax model without line count", 0, 2, "\"24\": 0", PJL_ERR_NO_SIZE},
      {"fax model without line size", 0, 2, "\"25\": 0", PJL_ERR_NO_SIZE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The items "2", "24" and "25" set to 0 take away one size entry at a time; the expected
    // answer is then an error code, not a smaller total.
    Open(ModelJson("", k.flags, 0, k.modelType, k.items));
    EXPECT_EQ(pjl_GetHeaderSize(Context().printer, nullptr, &pair_->model, &pair_->linked, nullptr, 0), k.expected);
  }
}

TEST_F(PjlTrailerTest, AllowanceCoversTheTicketAndBoundsTheHeader)
{
  if (!InstallBothStandins()) GTEST_SKIP() << kNoStandins;
  Open(ModelJson(pjltest::Command(1, 0, "%HOOK"), PJL_FLAG_NUP_LINE | PJL_FLAG_HOST_ADDRESS | PJL_FLAG_HOST_NAME,
                 pjltest::CapWord1(PJL_CAP_JOB_TICKET)));
  records_.Set(295, DDM_BYTE, 2);
  records_.Set(5203, DDM_BOOL, 1);
  const std::string sp = "SPIN";
  const LONG size = pjl_GetHeaderSize(Context().printer, Context().settings, &pair_->model, &pair_->linked,
                                      reinterpret_cast<const BYTE*>(sp.data()), static_cast<DWORD>(sp.size()));
  // The stand-in reports its ticket's length plus 8.
  const std::string ticket = "<JT sp=4 booklet=0/>\n";
  // The ticket has 21 bytes, so it counts as 29 and the total is 4561. The 23 bytes of the booklet
  // count line are absent because its flag is not set.
  EXPECT_EQ(size, 4096 + static_cast<LONG>(ticket.size()) + 8 + 9 + 84 + 18 + 48 + 47 + 47 + 178 + 5);
  // Passing the allowance itself as the limit shows that the real header fits in it.
  const std::string header = Header(sp, static_cast<DWORD>(size));
  EXPECT_EQ(header.rfind(ticket + kUel, 0), 0u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
