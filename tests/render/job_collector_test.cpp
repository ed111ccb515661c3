// The job-information collector: job items from the snapshot, layout and counters, page records with their size
// text and tray map, and the block as the trailer takes it, in 513-byte pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "joboutput/job_info.h"
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/render_pdev.h"

namespace { namespace MIREL_UNITY_ID {

// The three low bytes come out as the version in the PDLTYPE line: 0x02, 0x00 and 0x0D read
// 2.0.13.
constexpr DWORD kPdl2013 = 0x0102000D;
constexpr char kPrefix[] = "@PJL COMMENT QVJOBINFO ";

// Each test gets a PDEV with a job-information writer already attached. Tests change the snapshot
// and the job counters directly, add pages, and read the result through Block() and Lines().
class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    pdev_ = std::make_unique<RenderPdev>();
    ASSERT_EQ(jic_Create(pdev_.get()), 0);
    pdev_->snapshot.pdlVersion = kPdl2013;
    pdev_->snapshot.copies = 1;
    pdev_->snapshot.nup = 1;
  }
  // The writer hangs off the PDEV, so it is released while the PDEV still exists; pdev_ itself
  // goes afterwards.
  void TearDown() override { jic_Destroy(pdev_.get()); }

  // A page on a paper of width x length tenths of a millimetre (the PDEV's physical paper).
  void Page(WORD width, WORD length, LONG tray)
  {
    // An inch is 254 tenths of a millimetre. The multiplication comes first because the division
    // is integral: 2970 / 254 alone would leave 11 whole inches.
    pdev_->physicalPaper.width = static_cast<LONG>(width) * kPageUnitsPerInch / 254;
    pdev_->physicalPaper.length = static_cast<LONG>(length) * kPageUnitsPerInch / 254;
    pdev_->job.currentTray = static_cast<SHORT>(tray);
    // Set on each call, so that an inserted-blank kind left by a test does not carry over to the
    // next page.
    pdev_->job.pageKind = JOB_PAGE_APPLICATION;
    ASSERT_EQ(jic_AddPage(pdev_.get(), FALSE), 0);
  }

  // The whole block, written piece by piece as the trailer does; every piece fits 513 bytes.
  std::string Block()
  {
    // The items are taken here and not in SetUp, so whatever a test changed in the snapshot or
    // counters until now is in the block. A test may call this repeatedly on one writer.
    jic_SetJobItems(pdev_.get());
    std::string out;
    DWORD more = 0;
    int pieces = 0;
    // The writer reports through `more` whether pieces remain; the limit of 100 ends the loop if
    // it never clears it.
    do {
      char buffer[kJicBlockBytes];
      const LONG n = jic_WriteBlock(pdev_.get(), buffer, &more);
      EXPECT_GE(n, 0);
      // A negative result must not reach append(), where the cast to size_t would turn it into a
      // huge length.
      if (n < 0) break;
      EXPECT_LE(static_cast<DWORD>(n), jic_BlockBufferSize());
      out.append(buffer, static_cast<size_t>(n));
      ++pieces;
    } while (more != 0 && pieces < 100);
    return out;
  }

  // The item lines of a block without their prefix.
  static std::string Lines(const std::string& block)
  {
    std::string out;
    size_t at = 0;
    while (at < block.size()) {
      const size_t end = block.find('\n', at);
      const std::string line = block.substr(at, end - at);
      EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << line;
      // sizeof counts the terminating zero: 24 for the prefix's 23 characters. A last line without
      // a newline gets one here.
      out += line.substr(sizeof kPrefix - 1) + "\n";
      at = end == std::string::npos ? block.size() : end + 1;
    }
    return out;
  }

  std::unique_ptr<RenderPdev> pdev_;
};

TEST_F(CollectorTest, A3InBothOrientationsGivesOneSizeText)
{
  pdev_->job.printedPages = 2;
  pdev_->job.sheets = 2;
  Page(2970, 4200, 1);  // portrait
  // Code 272 stands for the same INTRAY value as code 1, so both records must read alike, in tray
  // as well as in size.
  Page(4200, 2970, 272);  // landscape
  EXPECT_EQ(Lines(Block()),
            "VERSION=1.2.0\n"
            "BEGIN\n"
            "PDLTYPE=PDL[KORSA]:VERSION[2.0.13]\n"
            "JOBTYPE=PRINT\n"
            "STOREDJOBTYPE=IMMEDIATE\n"
            "JOBCOPIES=1\n"
            "PAGECOPIES=1\n"
            "DUPLEXTYPE=SIMPLEX\n"
            "NUP=1\n"
            "POSTER=1\n"
            "BOOKLETTYPE=TYPE[NOBOOKLET]\n"
            "PAGEORDER=1TON\n"
            "SLIPSHEET=NOSLIPSHEET\n"
            "TONERSAVE=OFF\n"
            "PHYSICALPAGES=2\n"
            "LOGICALPAGES=2\n"
            "ESTIMATEDSHEETS=2\n"
            "PAGEINFOBEGIN\n"
            "PAGEINFO=SIZE[297.0X420.0]:MODE[MONOCHROME]:INTRAY[1]:DUPLEX[SIMPLEX]\n"
            "PAGEINFO=SIZE[297.0X420.0]:MODE[MONOCHROME]:INTRAY[1]:DUPLEX[SIMPLEX]\n"
            "PAGEINFOEND\n"
            "END\n");
}

// LOGICALPAGES follows printedPages, while ESTIMATEDSHEETS is sheets times copies: 3 x 2 = 6. The
// inserted blank has a page record but is left out of PHYSICALPAGES, which stays 1.
TEST_F(CollectorTest, TenSideBookletOfTwoCopies)
{
  PrintSettingsSnapshot& s = pdev_->snapshot;
  s.booklet = 1;
  s.bookletKind = 1;
  s.bookletValue = 3;
  s.copies = 2;
  s.collate = 1;
  s.colourMode = 2;
  s.tone = 1;
  pdev_->job.sides = 10;
  pdev_->job.sheets = 3;
  pdev_->job.printedPages = 20;
  pdev_->job.census.count = 5;
  s.nup = 2;
  Page(2100, 2970, 3);
  pdev_->job.pageKind = JOB_PAGE_INSERTED_BLANK;
  // The blank is added on the paper and tray that Page() left behind, so its record repeats them,
  // with a star before the size and the mode EMPTY.
  ASSERT_EQ(jic_AddPage(pdev_.get(), TRUE), 0);
  EXPECT_EQ(Lines(Block()),
            "VERSION=1.2.0\n"
            "BEGIN\n"
            "PDLTYPE=PDL[KORSA]:VERSION[2.0.13]\n"
            "JOBTYPE=PRINT\n"
            "STOREDJOBTYPE=IMMEDIATE\n"
            "JOBCOPIES=2\n"
            "PAGECOPIES=1\n"
            "DUPLEXTYPE=TUMBLE\n"
            "NUP=2\n"
            "POSTER=1\n"
            "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[3]\n"
            "PAGEORDER=1TON\n"
            "SLIPSHEET=NOSLIPSHEET\n"
            "TONERSAVE=OFF\n"
            "PHYSICALPAGES=1\n"
            "LOGICALPAGES=20\n"
            "ESTIMATEDSHEETS=6\n"
            "PAGEINFOBEGIN\n"
            "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[5]:INTRAY[2]:DUPLEX[TUMBLE]\n"
            "PAGEINFO=SIZE[*210.0X297.0]:MODE[EMPTY]:INTRAY[2]:DUPLEX[TUMBLE]\n"
            "PAGEINFOEND\n"
            "END\n");
}

TEST_F(CollectorTest, CopiesFollowCollation)
{
  struct Case {
    const char* name;
    DWORD jobCollation, collate, jobType;
    const char* jobCopies;
    const char* pageCopies;
  };
  // Four copies throughout. Collation by the driver leaves both counts at 1; otherwise the 4 goes
  // to JOBCOPIES when the device collates or the job type is 2, and to PAGECOPIES when nothing
  // collates.
  const Case cases[] = {
      {"collated by the driver", 1, 1, 0, "JOBCOPIES=1\n", "PAGECOPIES=1\n"},
      {"collated by the device", 0, 1, 0, "JOBCOPIES=4\n", "PAGECOPIES=1\n"},
      {"not collated", 0, 0, 0, "JOBCOPIES=1\n", "PAGECOPIES=4\n"},
      {"job type 2", 0, 0, 2, "JOBCOPIES=4\n", "PAGECOPIES=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four fields are assigned for each case, because the cases share one PDEV and would
    // otherwise inherit values.
    pdev_->snapshot.copies = 4;
    pdev_->snapshot.jobCollation = c.jobCollation;
    pdev_->snapshot.collate = c.collate;
    pdev_->snapshot.jobType = c.jobType;
    const std::string lines = Lines(Block());
    EXPECT_NE(lines.find(c.jobCopies), std::string::npos) << lines;
    EXPECT_NE(lines.find(c.pageCopies), std::string::npos) << lines;
  }
}

TEST_F(CollectorTest, FormRegistrationKeepsOnePageRecord)
{
  pdev_->snapshot.formRegistration = 1;
  // The second and third page still return 0 from jic_AddPage: not recording them is no error.
  for (int i = 0; i < 3; ++i) Page(2100, 2970, 1);
  EXPECT_EQ(pga_Count(pdev_->collector->pages), 1u);
  const std::string lines = Lines(Block());
  EXPECT_NE(lines.find("JOBTYPE=FORMREGISTRATION\n"), std::string::npos);
  EXPECT_NE(lines.find("ESTIMATEDSHEETS=0\n"), std::string::npos);
}

TEST_F(CollectorTest, PageRecordsGrowPastTheFirstBlocks)
{
  // More than one growth step and more than one 1600-record block.
  for (int i = 0; i < 1700; ++i) {
    // Here 1 means success and 0 failure, unlike jic_AddPage and jic_Create, which return 0 on
    // success.
    ASSERT_EQ(jic_AppendRecord(pdev_->collector->pages), 1);
  }
  EXPECT_EQ(pga_Count(pdev_->collector->pages), 1700u);
  EXPECT_EQ(jic_AppendRecord(nullptr), 0);
}

TEST(CollectorTrays, TrayCodesMapToIntrayValues)
{
  struct Case {
    LONG code;
    DWORD value;
  };
  // Several codes share a value, such as 1 and 272; codes without a tray of their own, here 5, 0
  // and -1, give 0x8000.
  const Case cases[] = {{7, 0},     {1, 1},     {272, 1},   {3, 2},     {271, 2},   {2, 3},
                        {261, 3},   {257, 4},   {262, 4},   {4, 5},     {260, 5},   {265, 201},
                        {266, 202}, {267, 203}, {5, 0x8000}, {0, 0x8000}, {-1, 0x8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(jic_MapTray(c.code), c.value);
  }
}

TEST(CollectorSizeText, SmallerSideFirstAndNeverPastTheField)
{
  struct Case {
    LONG width, length;
    BOOL marked;
    const char* text;
  };
  // Sides are in tenths, so 1005 reads 100.5. The full last text would be
  // "*200000000.0X200000000.0", 24 characters, of which 15 are kept; two sides of 32767 need 14
  // with the star and still fit.
  const Case cases[] = {
      {2970, 4200, FALSE, "297.0X420.0"},
      {4200, 2970, FALSE, "297.0X420.0"},
      {1005, 1482, TRUE, "*100.5X148.2"},
      {32767, 32767, TRUE, "*3276.7X3276.7"},
      {2000000000, 2000000000, TRUE, "*200000000.0X20"},  // cut to 15 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[kJicSizeTextBytes];
    // Filled with a non-zero byte, so the terminator that the string comparison needs has to come
    // from the call itself.
    std::memset(text, 0x7F, sizeof text);
    const int n = jic_FormatSize(c.width, c.length, c.marked, text);
    EXPECT_EQ(std::string(text), c.text);
    // The result is the length of the text as stored, after any cut: 15 for the last case, not 24.
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
  }
}

// Uses no fixture, since SetUp would already have attached a writer.
TEST(CollectorWithoutWriter, SettersDoNothingAndAppendFails)
{
  auto pdev = std::make_unique<RenderPdev>();
  EXPECT_EQ(jic_AddPage(pdev.get(), FALSE), -1);
  // Returns nothing to check; the test only needs it to come back without a writer to fill.
  jic_SetJobItems(pdev.get());
  char buffer[kJicBlockBytes];
  DWORD more = 0;
  EXPECT_EQ(jic_WriteBlock(pdev.get(), buffer, &more), -1);
  ASSERT_EQ(jic_Create(pdev.get()), 0);
  JobInfoWriter* first = pdev->collector;
  ASSERT_EQ(jic_Create(pdev.get()), 0);
  EXPECT_EQ(pdev->collector, first) << "a PDEV that has a writer keeps it";
  EXPECT_EQ(jic_WriteBlock(pdev.get(), nullptr, &more), -1);
  jic_Destroy(pdev.get());
  EXPECT_EQ(pdev->collector, nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
