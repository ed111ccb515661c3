// The page store on a real work file: groups of raw bytes and records read back in order, the group records and
// their bounds, and the job-level replay with its filters, colour bytes and damaged records.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/draw/cmd_context.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_output.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/out_page_store.h"
#include "render/pipeline/render_pdev.h"
#include "settings/services_fixture.h"
#include "tests/render/sample_printer_record.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using svc_test::TempRoot;

constexpr WCHAR kPrinter[] = u"Store Test Printer";

std::string Pattern(size_t n)
{
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

int AppendSink(void* target, DWORD length, const BYTE* bytes)
{
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(bytes), length);
  return static_cast<int>(length);
}

// One printer with a spool job held as the engine holds it; the job's output opened on it.
class PageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    plat_SetAdministrator(TRUE);
    ASSERT_TRUE(rendertest::AddSamplePrinter(kPrinter));
    ASSERT_TRUE(OpenPrinterW(kPrinter, &engine_, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"store job"), nullptr, nullptr};
    job_ = StartDocPrinterW(engine_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u);
    pdev_ = std::make_unique<RenderPdev>();
    pdev_->channel.printer = engine_;
    ASSERT_EQ(job_CreateOutput(pdev_.get()), 0);
    ASSERT_EQ(job_OpenOutput(pdev_.get()), 0);
    const PdlWriter writer{out_WriteSink, pdev_->output};
    const CommandContextSettings settings{0x01010501, FALSE};
    pdev_->commands = pdl_CreateCommandContext(&writer, 0, &settings);
    ASSERT_NE(pdev_->commands, nullptr);
    const PdlWriter expected{AppendSink, &expected_};
    reference_ = pdl_CreateCommandContext(&expected, 0, &settings);
    ASSERT_NE(reference_, nullptr);
    pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS;
    stream_ = pdev_->output;
  }
  void TearDown() override
  {
    if (pdev_ != nullptr) {
      (void)pdl_FreeCommandContext(pdev_->commands);
      (void)job_DestroyOutput(pdev_.get());
    }
    (void)pdl_FreeCommandContext(reference_);
    if (engine_ != nullptr) ClosePrinter(engine_);
  }

  // What reached the spool job so far.
  std::string Spooled()
  {
    EXPECT_EQ(out_Flush(stream_), 0);
    char host[4096] = {};
    if (!plat_GetJobFilePath(job_, host, sizeof host)) return "<no job>";
    return svc_test::ReadFile(host);
  }

  void Raw(const std::string& bytes)
  {
    ASSERT_EQ(out_Write(stream_, static_cast<DWORD>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data())),
              static_cast<int>(bytes.size()));
  }

  // A page begin kept as a record: tray byte 7, a custom paper of 210 x 297 mm.
  static PageBeginRecord Begin()
  {
    PageBeginRecord r{};
    r.colour = 1;
    r.trayByte = 7;
    r.paperCode = 'Q';
    r.width = 210;
    r.length = 297;
    r.trayValue = 259;
    r.pageKind = 2;
    return r;
  }

  TempRoot root_;
  HANDLE engine_ = nullptr;
  DWORD job_ = 0;
  std::unique_ptr<RenderPdev> pdev_;
  OutputStream* stream_ = nullptr;
  CommandContext* reference_ = nullptr;
  std::string expected_;
};

// Raw spans longer than a piece, a record between them, a group that starts with a record and one that holds
// raw bytes alone are read back as written; the arrays grow past their capacity; numbers outside are refused.
TEST_F(PageStoreTest, GroupsReadBackRawSpansAndRecordsInOrder)
{
  ASSERT_EQ(out_OpenPageStore(stream_, 5, sizeof(PageGroupRecord), 1), 0);
  EXPECT_EQ(out_IsPageStoreUsable(stream_), 1);
  EXPECT_EQ(out_BeginGroup(stream_, 4), -1) << "not the next number";
  const std::string big = Pattern(3000);
  ASSERT_EQ(out_BeginGroup(stream_, 5), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_PAGE_STORE);
  Raw(big);
  ASSERT_EQ(out_WritePageRecord(stream_, 7, 2, "xy"), 0);
  Raw("tail");
  ASSERT_EQ(out_EndGroup(stream_), 0);
  EXPECT_EQ(out_EndGroup(stream_), -1) << "no group open";
  ASSERT_EQ(out_BeginGroup(stream_, 6), 0);  // past the capacity of 1: the arrays grow
  ASSERT_EQ(out_WritePageRecord(stream_, 4, 0, nullptr), 0);
  Raw("after");
  ASSERT_EQ(out_EndGroup(stream_), 0);
  ASSERT_EQ(out_BeginGroup(stream_, 7), 0);
  Raw("only raw");
  ASSERT_EQ(out_EndGroup(stream_), 0);
  EXPECT_EQ(stream_->groupCount, 3u);
  EXPECT_EQ(Spooled(), "") << "nothing of a group reaches the channel";

  char buffer[1024];
  std::string read;
  ASSERT_EQ(out_OpenGroupForReplay(stream_, 5), 0);
  for (int expected : {1024, 1024, 952, 0}) {
    const int n = out_ReadReplayBytes(stream_, sizeof buffer, buffer);
    ASSERT_EQ(n, expected);
    read.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(read, big);
  ChainRecordHeader header{};
  ASSERT_EQ(out_ReadRecordHeader(stream_, &header), 0);
  EXPECT_EQ(header.kind, 7);
  ASSERT_EQ(header.length, 2);
  ASSERT_EQ(out_ReadRecordData(stream_, 2, buffer), 0);
  EXPECT_EQ(std::string(buffer, 2), "xy");
  ASSERT_EQ(out_ReadReplayBytes(stream_, sizeof buffer, buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "tail");
  EXPECT_EQ(out_ReadRecordHeader(stream_, &header), OUT_CHAIN_END);

  ASSERT_EQ(out_OpenGroupForReplay(stream_, 6), 0);
  EXPECT_EQ(out_ReadReplayBytes(stream_, sizeof buffer, buffer), 0) << "the record comes first";
  ASSERT_EQ(out_ReadRecordHeader(stream_, &header), 0);
  EXPECT_EQ(header.kind, 4);
  ASSERT_EQ(out_ReadReplayBytes(stream_, sizeof buffer, buffer), 5);
  EXPECT_EQ(out_ReadRecordHeader(stream_, &header), OUT_CHAIN_END);

  ASSERT_EQ(out_OpenGroupForReplay(stream_, 7), 0);
  ASSERT_EQ(out_ReadReplayBytes(stream_, sizeof buffer, buffer), 8);
  EXPECT_EQ(out_ReadRecordHeader(stream_, &header), OUT_CHAIN_END);

  EXPECT_EQ(out_OpenGroupForReplay(stream_, 8), -1) << "not recorded";
  EXPECT_EQ(out_OpenGroupForReplay(stream_, 4), -1);
  PageGroupRecord record{};
  record.colourClass = 2;
  EXPECT_EQ(out_PutGroupRecord(stream_, 6, sizeof record, &record), 0);
  EXPECT_EQ(out_PutGroupRecord(stream_, 6, sizeof record - 1, &record), -1) << "another size";
  EXPECT_EQ(out_PutGroupRecord(stream_, 4, sizeof record, &record), -1) << "before the first";
  EXPECT_EQ(out_PutGroupRecord(stream_, 5 + out_ArrayCapacity(&stream_->groupRecords), sizeof record, &record), -1);
  PageGroupRecord back{};
  ASSERT_EQ(out_GetGroupRecord(stream_, 6, sizeof back, &back), 0);
  EXPECT_EQ(back.colourClass, 2);
  ASSERT_EQ(out_ClosePageStore(stream_), 0);
  EXPECT_EQ(out_IsPageStoreUsable(stream_), 0);
  EXPECT_EQ(out_BeginGroup(stream_, 0), -1);
}

// The stores of one job (a page stored for its colour opens and closes one per page) share one work file: a
// later store reads only its own bytes, not the longer page before it, and the job's end deletes the file.
TEST_F(PageStoreTest, TheJobsStoresShareOneWorkFileThatTheJobsEndDeletes)
{
  auto storeOnePage = [this](const std::string& bytes) {
    ASSERT_EQ(out_OpenPageStore(stream_, 0, sizeof(PageGroupRecord), 1), 0);
    ASSERT_EQ(out_BeginGroup(stream_, 0), 0);
    Raw(bytes);
    ASSERT_EQ(out_WritePageRecord(stream_, 2, 0, nullptr), 0);
    ASSERT_EQ(out_EndGroup(stream_), 0);
  };
  auto readBack = [this]() {
    std::string read;
    char buffer[1024];
    EXPECT_EQ(out_OpenGroupForReplay(stream_, 0), 0);
    for (int n = 1; n > 0;) {
      n = out_ReadReplayBytes(stream_, sizeof buffer, buffer);
      if (n > 0) read.append(buffer, static_cast<size_t>(n));
    }
    ChainRecordHeader header{};
    EXPECT_EQ(out_ReadRecordHeader(stream_, &header), 0);
    EXPECT_EQ(header.kind, 2);
    EXPECT_EQ(out_ReadRecordHeader(stream_, &header), OUT_CHAIN_END);
    return read;
  };
  storeOnePage(Pattern(5000));
  EXPECT_EQ(readBack(), Pattern(5000));
  const std::u16string name = stream_->pageStore.name;
  ASSERT_EQ(out_ClosePageStore(stream_), 0);
  EXPECT_EQ(out_IsPageStoreUsable(stream_), 0) << "no store is open";
  EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES) << "kept for the next store";

  storeOnePage("second page");
  EXPECT_EQ(std::u16string(stream_->pageStore.name), name);
  EXPECT_EQ(readBack(), "second page");
  EXPECT_EQ(out_GetWorkFileSize(&stream_->pageStore), 11 + 8) << "the raw bytes and the record alone";
  EXPECT_EQ(out_DeletePageStoreFile(stream_), -1) << "a store is open";
  ASSERT_EQ(out_ClosePageStore(stream_), 0);

  ASSERT_EQ(job_CloseOutput(pdev_.get()), 0);
  EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(stream_->pageStore.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(out_DeletePageStoreFile(stream_), 0) << "nothing left to delete";
}

// The replay writes the recorded begin with the group's colour and the raw bytes as they were; the filter
// decides which records turn back into operators, and a raw FB stays whatever the filter.
TEST_F(PageStoreTest, ReplayTurnsRecordsBackByTheFilter)
{
  struct Case {
    const char* name;
    DWORD filter;
    LONG colourClass;
    bool endPage;
  };
  const Case cases[] = {
      {"begin pages only, monochrome", JOB_REPLAY_BEGIN_PAGE, JOB_COLOUR_MONO, false},
      {"begin and end, colour", JOB_REPLAY_BEGIN_PAGE | JOB_REPLAY_END_PAGE, JOB_COLOUR_COLOUR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Spooled();
    ASSERT_EQ(job_BeginPageStore(pdev_.get(), 0, JOB_STORE_CAPACITY_ONE), 0);
    ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 0, JOB_COLOUR_UNDECIDED, 0x1c, 0, 0, 0), 0);
    const PageBeginRecord begin = Begin();
    ASSERT_EQ(job_RecordIfKept(pdev_.get(), JOB_KEEP_BEGIN_PAGE, JOB_RECORD_BEGIN_PAGE, sizeof begin, &begin), 1);
    Raw("draw");
    ASSERT_EQ(pdl_OutputPage(pdev_->commands), 0);  // raw: always replayed
    ASSERT_EQ(job_EmitEndPage(pdev_.get()), 0);     // kept as a record
    ASSERT_EQ(job_SetPageColour(pdev_.get(), c.colourClass), 0);
    ASSERT_EQ(job_EndPageGroup(pdev_.get(), 0), 0);
    EXPECT_EQ(Spooled(), before);
    ASSERT_EQ(job_ReplayGroup(pdev_.get(), 0, c.filter, nullptr, JOB_NO_PARTNER, 0, JOB_NO_TRAY_OVERRIDE), 0);
    ASSERT_EQ(job_EndPageStore(pdev_.get()), 0);

    expected_.clear();
    ASSERT_EQ(pdl_BeginPage(reference_, c.colourClass == JOB_COLOUR_COLOUR ? 2 : 1, 7, 'Q', 210, 297), 0);
    expected_ += "draw";
    ASSERT_EQ(pdl_OutputPage(reference_), 0);
    if (c.endPage) {
      ASSERT_EQ(pdl_EndPage(reference_), 0);
    }
    EXPECT_EQ(Spooled(), before + expected_);
    EXPECT_EQ(pdev_->job.pageStore, 0);
  }
}

// Two groups replayed as one side: the colour of either makes both colour pages; a collecting census gives the
// counted form; the job's colour mode decides when the group is not per page.
TEST_F(PageStoreTest, PartnersShareTheColourOfTheSide)
{
  ASSERT_EQ(job_BeginPageStore(pdev_.get(), 3, JOB_STORE_CAPACITY_PAGES), 0);
  ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 3, JOB_COLOUR_UNDECIDED, JOB_KEEP_KINDS, 1, 8, 0), 0);
  ASSERT_EQ(clr_AddCensusColour(&pdev_->job.census, 0xFF0000), 0);
  ASSERT_EQ(clr_AddCensusColour(&pdev_->job.census, 0x00FF00), 0);
  ASSERT_EQ(job_MarkPageColour(pdev_.get()), 0);
  ASSERT_EQ(job_EndPageGroup(pdev_.get(), 3), 0);
  ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 4, JOB_COLOUR_UNDECIDED, JOB_KEEP_KINDS, 0, 0, 0), 0);
  ASSERT_EQ(job_SetPageColour(pdev_.get(), JOB_COLOUR_MONO), 0);
  ASSERT_EQ(job_EndPageGroup(pdev_.get(), 4), 0);
  EXPECT_EQ(pdev_->job.groupCount, 2u);

  struct Case {
    DWORD group;
    DWORD partner;
    LONG mode;
    BYTE colour;
  };
  const Case cases[] = {
      {3, JOB_NO_PARTNER, 0, 2 * 16 + 2},  // two colours counted
      {4, JOB_NO_PARTNER, 0, 1},
      {4, 3, 0, 2},                        // the partner is colour; this group's census does not collect
      {3, 4, 0, 2 * 16 + 2},
      {4, 3, 1, 1},
      {4, JOB_NO_PARTNER, 2, 2},
      {4, JOB_NO_PARTNER, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << " with " << c.partner << " mode " << c.mode);
    BYTE colour = 0;
    ASSERT_EQ(job_GetReplayColourByte(pdev_.get(), c.group, c.partner, c.mode, &colour), 0);
    EXPECT_EQ(colour, c.colour);
  }
  EXPECT_EQ(job_ReplayGroup(pdev_.get(), 3, JOB_REPLAY_ALL, nullptr, 3, 0, JOB_NO_TRAY_OVERRIDE), -1)
      << "a group is not its own partner";
  ASSERT_EQ(job_EndPageStore(pdev_.get()), 0);
}

// The word's rules: groups only inside a store, one at a time, with known kinds; flags left set fail the end;
// a damaged record fails the replay and leaves the stream readable for the next one.
TEST_F(PageStoreTest, RefusesOutOfOrderGroupsAndDamagedRecords)
{
  EXPECT_EQ(job_BeginPageGroup(pdev_.get(), 0, 0, 0x04, 0, 0, 0), -1) << "no store";
  EXPECT_EQ(job_EndPageStore(pdev_.get()), 0) << "nothing to end";
  ASSERT_EQ(job_BeginPageStore(pdev_.get(), 0, JOB_STORE_CAPACITY_PAGES), 0);
  EXPECT_EQ(job_BeginPageStore(pdev_.get(), 0, JOB_STORE_CAPACITY_PAGES), -1) << "a store is open";
  EXPECT_EQ(job_BeginPageGroup(pdev_.get(), 0, 0, 0, 0, 0, 0), -1) << "no kinds";
  EXPECT_EQ(job_BeginPageGroup(pdev_.get(), 0, 0, 0x41, 0, 0, 0), -1) << "unknown kinds";
  EXPECT_EQ(job_BeginPageGroup(pdev_.get(), 1, 0, 0x04, 0, 0, 0), -1) << "not the next number";
  ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 0, 0, 0x04, 0, 0, 0), 0);
  EXPECT_EQ(job_BeginPageGroup(pdev_.get(), 1, 0, 0x04, 0, 0, 0), -1) << "a group is open";
  EXPECT_EQ(job_EndPageStore(pdev_.get()), -1) << "a group is open";
  ASSERT_EQ(out_WritePageRecord(stream_, JOB_RECORD_PAGE_OUTPUT, 2, "xx"), 0);  // FB with a payload
  pdev_->job.pageStore |= JOB_TRANSFORM_FLAG_A;
  EXPECT_EQ(job_EndPageGroup(pdev_.get(), 0), -1) << "a transform flag was left set";
  EXPECT_EQ(pdev_->job.groupCount, 0u);
  pdev_->job.pageStore = JOB_STORE_OPEN;
  pdev_->job.groupCount = 1;
  ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 1, 0, 0x04, 0, 0, 0), 0);
  ASSERT_EQ(out_WritePageRecord(stream_, 9, 0, nullptr), 0);  // no such kind
  ASSERT_EQ(job_EndPageGroup(pdev_.get(), 1), 0);
  ASSERT_EQ(job_BeginPageGroup(pdev_.get(), 2, 0, 0x1c, 0, 0, 0), 0);
  Raw("fine");
  ASSERT_EQ(job_EmitPageOutput(pdev_.get()), 0);
  ASSERT_EQ(job_EndPageGroup(pdev_.get(), 2), 0);

  const std::string before = Spooled();
  EXPECT_EQ(job_ReplayGroup(pdev_.get(), 0, JOB_REPLAY_ALL, nullptr, JOB_NO_PARTNER, 1, JOB_NO_TRAY_OVERRIDE), -1);
  EXPECT_EQ(job_ReplayGroup(pdev_.get(), 1, JOB_REPLAY_ALL, nullptr, JOB_NO_PARTNER, 1, JOB_NO_TRAY_OVERRIDE), -1);
  ASSERT_EQ(job_ReplayGroup(pdev_.get(), 2, JOB_REPLAY_ALL, nullptr, JOB_NO_PARTNER, 1, JOB_NO_TRAY_OVERRIDE), 0);
  expected_.clear();
  ASSERT_EQ(pdl_OutputPage(reference_), 0);
  EXPECT_EQ(Spooled(), before + "fine" + expected_);
  ASSERT_EQ(job_EndPageStore(pdev_.get()), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
