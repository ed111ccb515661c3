// Tests of the job-information block writer and its paged array.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "joboutput/job_info.h"

namespace { namespace MIREL_UNITY_ID {

struct WriterDeleter {
  void operator()(JobInfoWriter* w) const { jinf_Destroy(w); }
};
using Writer = std::unique_ptr<JobInfoWriter, WriterDeleter>;

const std::string kPrefix = "@PJL COMMENT QVJOBINFO ";

std::string Lines(const std::vector<std::string>& items, const std::string& end = "\n")
{
  std::string s;
  for (const auto& item : items) s += kPrefix + item + end;
  return s;
}

// The whole block written with one buffer of `capacity` per call; the calls' sizes go to `calls`.
std::string WriteAll(JobInfoWriter* w, DWORD capacity, WORD* status, std::vector<LONG>* calls = nullptr)
{
  std::string block;
  DWORD more = 1;
  for (int guard = 0; more != 0 && guard < 1000; ++guard) {
    std::vector<char> buffer(capacity);
    const LONG n = jinf_WriteBlock(w, buffer.data(), capacity, &more, status);
    if (calls != nullptr) calls->push_back(n);
    if (n < 0) return "error";
    block.append(buffer.data(), static_cast<size_t>(n));
  }
  return block;
}

JobInfoPage Page(LONG mode, const char* size, LONG colours = 0)
{
  JobInfoPage p{};
  p.colourMode = mode;
  p.colourCount = colours;
  p.inputTray = 2;
  p.duplex = 1;
  p.orientation = 2;
  p.position = 7;
  std::snprintf(p.paperSize, sizeof p.paperSize, "%s", size);
  return p;
}

TEST(JobInfoTest, DefaultsWriteVersionBeginEndAndAreIncomplete)
{
  Writer w(jinf_Create(4, 4));
  ASSERT_NE(w, nullptr);
  WORD status = 0;
  EXPECT_EQ(WriteAll(w.get(), 4096, &status), Lines({"VERSION=1.2.0", "BEGIN", "END"}));
  EXPECT_EQ(status & JINF_STATUS_INCOMPLETE, JINF_STATUS_INCOMPLETE);
}

// A print job with every item switched on and three pages (past the initial capacity of two): colour, empty,
// and monochrome without a size.
Writer FullPrintJob()
{
  Writer w(jinf_Create(2, 2));
  jinf_SetPdlType(w.get(), 1, "2.0.13");
  jinf_SetJobType(w.get(), 0);
  struct Item {
    int item;
    LONG value, second;
  };
  static const std::vector<Item> items = {
      {JINF_ITEM_STOREDJOBTYPE, 1, 0}, {JINF_ITEM_JOBCOPIES, 2, 0},  {JINF_ITEM_PAGECOPIES, 1, 0},
      {JINF_ITEM_DUPLEX, 2, 0},        {JINF_ITEM_NUP, 4, 0},        {JINF_ITEM_POSTER, 0, 0},
      {JINF_ITEM_BOOKLET, 2, 16},      {JINF_ITEM_OUTTRAY, 2, 3},    {JINF_ITEM_PAGEORDER, 1, 0},
      {JINF_ITEM_STAPLE, 9, 0},        {JINF_ITEM_PUNCH, 3, 1},      {JINF_ITEM_FOLD, 5, 0},
      {JINF_ITEM_SLIPSHEET, 3, 0},     {JINF_ITEM_TONERSAVE, 1, 0},  {JINF_ITEM_LOGICALPAGES, 8, 0},
      {JINF_ITEM_ESTIMATEDSHEETS, 1, 0}, {JINF_ITEM_PASSTHROUGH, 0, 0}, {JINF_ITEM_PAGEINFO, 0, 0},
  };
  for (const Item& i : items) EXPECT_TRUE(jinf_SetItem(w.get(), i.item, i.value, i.second)) << i.item;
  for (int field = JINF_FIELD_SIZE; field <= JINF_FIELD_POS; ++field) jinf_SetItem(w.get(), field, 0, 0);
  for (const JobInfoPage& p : {Page(1, "A4", 3), Page(3, "A4"), Page(2, "")}) EXPECT_TRUE(jinf_AddPage(w.get(), &p));
  return w;
}

TEST(JobInfoTest, FullPrintJob)
{
  const std::string expected = Lines({
      "VERSION=1.2.0", "BEGIN", "PDLTYPE=PDL[KORSA]:VERSION[2.0.13]", "JOBTYPE=PRINT", "STOREDJOBTYPE=SECURITY",
      "JOBCOPIES=2", "PAGECOPIES=1", "DUPLEXTYPE=TUMBLE", "NUP=4",
      // POSTER 0: no line; SLIPSHEET 3 is outside its table: no line.
      "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[16]", "OUTTRAY=OUTBIN3", "PAGEORDER=NTO1", "STAPLE=SADDLE",
      "PUNCH=HOLES[THREE]:POSITION[LEFT]", "FOLD=TRIZFOLDINSIDE", "TONERSAVE=ON", "PHYSICALPAGES=2",
      "LOGICALPAGES=8", "ESTIMATEDSHEETS=1", "PASSTHROUGH=OFF", "PAGEINFOBEGIN",
      "PAGEINFO=SIZE[A4]:MODE[COLOR]:COLORS[3]:INTRAY[2]:DUPLEX[DUPLEX]:ORIENTATION[LANDSCAPE]:POS[7]",
      "PAGEINFO=SIZE[A4]:MODE[EMPTY]:INTRAY[2]:DUPLEX[DUPLEX]:ORIENTATION[LANDSCAPE]:POS[7]",
      "PAGEINFO=MODE[MONOCHROME]:INTRAY[2]:DUPLEX[DUPLEX]:ORIENTATION[LANDSCAPE]:POS[7]", "PAGEINFOEND", "END"});
  WORD status = 0;
  Writer w = FullPrintJob();
  EXPECT_EQ(WriteAll(w.get(), 8192, &status), expected);
  // Every mandatory item is on, but the third page has no size.
  EXPECT_EQ(status & JINF_STATUS_INCOMPLETE, JINF_STATUS_INCOMPLETE);
  // At small capacities the block comes out the same, in whole lines over several calls.
  for (DWORD capacity : {120u, 200u, 333u}) {
    SCOPED_TRACE(capacity);
    Writer again = FullPrintJob();
    std::vector<LONG> calls;
    EXPECT_EQ(WriteAll(again.get(), capacity, &status, &calls), expected);
    EXPECT_GT(calls.size(), 1u);
  }
  // The longest page line (118 bytes) does not fit 100 bytes: an error, not an endless "call again".
  Writer small = FullPrintJob();
  EXPECT_EQ(WriteAll(small.get(), 100, &status), "error");
}

TEST(JobInfoTest, CapacityOfFortyWritesOneLinePerCall)
{
  Writer w(jinf_Create(1, 1));
  WORD status = 0;
  std::vector<LONG> calls;
  EXPECT_EQ(WriteAll(w.get(), 40, &status, &calls), Lines({"VERSION=1.2.0", "BEGIN", "END"}));
  // "VERSION=1.2.0" makes a 37-byte line; BEGIN and END fit together.
  EXPECT_EQ(calls, (std::vector<LONG>{37, 29, 27}));
}

TEST(JobInfoTest, LineLongerThanTheBufferIsAnError)
{
  Writer w(jinf_Create(1, 1));
  DWORD more = 7;
  WORD status = 0;
  char buffer[20];
  EXPECT_EQ(jinf_WriteBlock(w.get(), buffer, sizeof buffer, &more, &status), JINF_ERR_NO_ROOM);
  EXPECT_EQ(more, 0u);
  EXPECT_EQ(jinf_WriteBlock(w.get(), nullptr, 100, &more, &status), JINF_ERR_NO_ROOM);
}

TEST(JobInfoTest, ItemsWithoutTextWriteNoLine)
{
  Writer w(jinf_Create(1, 1));
  jinf_SetLineEnd(w.get(), 1);
  jinf_SetItem(w.get(), JINF_ITEM_JOBCOPIES, 0, 0);   // must be above 0
  jinf_SetItem(w.get(), JINF_ITEM_BOOKLET, 3, 0);     // a threshold must be above 0
  jinf_SetItem(w.get(), JINF_ITEM_OUTTRAY, 2, 0);     // a bin number must be above 0
  jinf_SetItem(w.get(), JINF_ITEM_STAPLE, 10, 0);     // outside the table
  jinf_SetItem(w.get(), JINF_ITEM_PUNCH, 0, 99);      // no punch needs no position
  jinf_SetItem(w.get(), JINF_ITEM_DUPLEX, -1, 0);
  WORD status = 0;
  EXPECT_EQ(WriteAll(w.get(), 4096, &status), Lines({"VERSION=1.2.0", "BEGIN", "PUNCH=HOLES[NOPUNCH]", "END"}, "\r\n"));
}

TEST(JobInfoTest, PagedArraySeekAndGrowth)
{
  PagedArray* a = pga_Create(1700, sizeof(JobInfoPage), 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->perBlock, 1600u);
  EXPECT_EQ(a->blockCount, 2u);
  for (DWORD i = 1; i <= 1800; ++i) {
    auto* p = static_cast<JobInfoPage*>(pga_Append(a));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->position, 0u) << "elements are zero-filled";
    p->position = i;
  }
  EXPECT_EQ(pga_Count(a), 1800u);
  for (DWORD n : {1u, 1600u, 1601u, 1800u}) {
    ASSERT_TRUE(pga_Seek(a, n));
    JobInfoPage page{};
    ASSERT_TRUE(pga_CopyCurrent(a, &page));
    EXPECT_EQ(page.position, n);
  }
  EXPECT_FALSE(pga_Seek(a, 1801));
  EXPECT_FALSE(pga_Seek(a, 0));
  EXPECT_EQ(pga_Position(a), 1800u) << "a failed seek changes nothing";
  pga_Free(a);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
