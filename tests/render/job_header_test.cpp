// The job stream around the drawing operators: the prologue (per-copy header slot or built header, version
// lines, job operators, identity comments), the trace comments, page and sheet begins, blank pages and backs,
// and the trailer, with a fixed clock, system version and tick, read back through the job dump's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "joboutput/job_info.h"
#include "joboutput/pjl_trailer.h"
#include "render/draw/cmd_context.h"
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/lay_transform.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_access.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "tests/render/pdl_test_support.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tools/jobdump/job_reader.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::Bytes;
using rendertest::FirstDifference;

// Checks the job stream byte by byte: a test sets driver settings and fields of a PDEV, calls one
// of the `job_` writers, and compares what arrived in an in-memory sink with bytes built by hand.
// The fixture opens a printer on a small generated model and ties PDEV, driver context, command
// context and sink together, so these must be opened and closed in a fixed order. Where operands
// don't matter, the stream is parsed back and just the operator codes are compared. Cases in one
// test share the PDEV, so the loops clear the sink and reset the state that would otherwise carry
// over.
constexpr DWORD kPdl2013 = 0x0102000D;
// The three low bytes hold the version parts, so 0x01010901 is 1.9.1 and 0x0102000D is 2.0.13. The
// top byte is 01 throughout, which lets versions be compared as plain numbers.
constexpr DWORD kPdl191 = 0x01010901;
constexpr DWORD kPdl192 = 0x01010902;
constexpr DWORD kPdl193 = 0x01010903;
constexpr DWORD kPdl200 = 0x01020000;
constexpr DWORD kPdl205 = 0x01020005;
constexpr DWORD kPdl206 = 0x01020006;
constexpr DWORD kJobAttrFlag = 0x40000;
constexpr WORD kTrayValue = 261;
constexpr WORD kTrayPdlCode = 0x0104;  // the tray byte is its low byte
// 2026-03-04 05:06:07 UTC.
constexpr LONGLONG kClockSeconds = 1772600767;

// The environment variable wins over the directory compiled in, so the same test binary can be
// pointed at another build of the data-access library.
std::string DriverDir()
{
  const char* d = std::getenv("MIREL_DRIVER_DIR");
  return d != nullptr ? d : MIREL_TEST_DRIVER_DIR;
}

// A small model: header item 26 (flags) and 9 (PJL header bytes), one tray, an A4 paper of fixed size with
// code 9 and a custom paper with a size range.
std::string Model(DWORD flags)
{
  // The paper and tray records name their size range by the id of a type 17 record. Range 1 has
  // equal smallest and largest sizes, which makes A4 a fixed paper; range 2 spans 900 x 1400 to
  // 3000 x 4500. The custom paper's code 81 is the letter Q, the code that is sent along with an
  // explicit size.
  return R"({"file": "JOBTEST.DDD", "model": "Job test", "version": "MDB:1.2.3", "format": 8656,
    "items": {"2": 400, "26": )" + std::to_string(flags) + R"(, "4": 999},
    "records": [
      {"type": 17, "id": 1, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
      {"type": 17, "id": 2, "w1": 900, "l1": 1400, "w2": 3000, "l2": 4500},
      {"type": 10, "id": 9, "name": "A4", "sizeRange": 1, "printRange": 1, "marginRange": 1, "word1": 9},
      {"type": 10, "id": 256, "name": "Custom", "sizeRange": 2, "printRange": 2, "marginRange": 2, "word1": 81},
      {"type": 5, "id": )" + std::to_string(kTrayValue) + R"(, "name": "Tray 1", "range": 2, "word": )" +
         std::to_string(kTrayPdlCode) + R"(}
    ]})";
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// EP with its length byte and the text.
Bytes Comment(const std::string& text)
{
  // The length is a single byte, so the text may have at most 255 characters; a longer one would
  // wrap here. Callers with longer text split it first. For `"[0ms]"` with its quotes the result
  // is 45 50 07 and seven characters.
  Bytes b{0x45, 0x50, static_cast<BYTE>(text.size())};
  Append(b, Text(text));
  return b;
}

// Turns a stream into one entry for each item the reader reports, with an empty string for items
// that aren't operators, such as the universal exit or PJL text. The reader's result is checked
// with EXPECT, so a stream that fails to parse marks the test as failed and the codes read so far
// still come back for the comparison.
std::vector<std::string> Codes(const Bytes& bytes)
{
  std::vector<std::string> codes;
  std::string error;
  EXPECT_EQ(jobdump_ReadStream(
                bytes, [&](const JobItem& item) { codes.push_back(item.kind == JobItem::kOperator ? item.code : ""); },
                &error),
            0)
      << error;
  return codes;
}

// A PDEV on a printer of a small model, with the data-access library bound, the clock and system version
// fixed and its command context writing into a byte vector.
class JobStreamTest : public ::testing::Test {
 protected:
  // Model flags are 0 by default. A test that needs others calls `Open` again, which replaces the
  // whole setup, so it must do so before it changes the PDEV.
  void SetUp() override { Open(0); }

  void Open(DWORD modelFlags)
  {
    // Makes `Open` repeatable: the second call in a test first releases what `SetUp` opened, in
    // particular the bound library and the driver folder.
    Close();
    folder_ = std::make_unique<ctxtest::DriverFolder>();
    std::filesystem::copy_file(DriverDir() + "/mireldm.so", folder_->Host() + "/mireldm.so");
    // The resource file holds just the name of the data-access library, and the real library is
    // copied next to it under that name. Both must be in place before the bind call, which is
    // handed the module with the string. Loading it as a data file gives access to resources
    // without running any code.
    svc_test::WriteFile(folder_->Host() + "/mirelrd.dll", svc_test::StringContainer({{RSET_LIBRARY_NAME_STRING,
                                                                                       u"mireldm.so"}}));
    module_ = LoadLibraryExW(ctxtest::DriverPath(u"mirelrd.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(rset_BindDataAccess(module_), 1);
    // Set after the bind has succeeded, so that `Close` doesn't release a binding that was never
    // made when `Open` stops early.
    bound_ = true;
    const std::u16string file = folder_->WriteModel(Model(modelFlags));
    printer_ = folder_->Install(u"Job printer", file);
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);

    pdev_ = std::make_unique<RenderPdev>();
    pdev_->printer = printer_;
    // The PDEV borrows the context, its model and its linked data. They belong to the driver
    // context, which is why `Close` drops the PDEV before it closes the context.
    pdev_->context = context_;
    pdev_->model = context_->model;
    pdev_->linked = context_->linked;
    pdev_->heap = HeapCreate(0, 0, 0);
    pdev_->printerData = printerData_.data();
    pdev_->snapshot.pdlVersion = kPdl2013;
    const std::u16string doc = u"Report";
    // The size counts the terminating null, and two bytes for each UTF-16 unit: 7 units, 14 bytes
    // for "Report".
    std::memcpy(pdev_->snapshot.documentName, doc.c_str(), (doc.size() + 1) * 2);
    // The command context starts with the same PDL version as the snapshot. Both hold their own
    // copy, and `SetPdl` keeps them equal later on.
    const CommandContextSettings cs{kPdl2013, FALSE};
    pdev_->commands = pdl_CreateCommandContext(&sink_.writer, 0, &cs);
    ASSERT_NE(pdev_->commands, nullptr);

    plat_SetClock(kClockSeconds, 0);
    plat_SetOsVersion(10, 0, 19045, 2);
    // Taken after the clock has been fixed, so elapsed times count from the fixed tick and a
    // comment shows exactly the milliseconds a test advances.
    pdev_->job.startTick = GetTickCount();
  }

  // Releases in the reverse order of `Open`: what hangs on the PDEV first, then its heap, the PDEV
  // itself, the context, the library binding, the module and the folder with the files. Handles
  // are reset after release, so a second call, as from `TearDown` after a failed `Open`, skips
  // what is already gone.
  void Close()
  {
    if (pdev_ != nullptr) {
      (void)pdl_FreeCommandContext(pdev_->commands);
      // Needs both the PDEV and its heap, so it comes before `HeapDestroy`.
      jic_Destroy(pdev_.get());
      HeapDestroy(pdev_->heap);
      pdev_.reset();
    }
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
    context_ = nullptr;
    if (bound_) rset_ReleaseDataAccess();
    bound_ = false;
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    folder_.reset();
    // Bytes written before a second `Open` must not count as output of the new setup.
    sink_.bytes.clear();
  }

  void TearDown() override
  {
    Close();
    // Clock and system version are set through calls that take no handle, so they outlast the
    // fixture. Without the reset, later tests in the same process would run on the fixed time.
    plat_ClearClock();
    plat_ResetOsVersion();
  }

  // Stores a number in a setting whatever its stored type is. The first read is there for the type
  // and size; the value is then converted to that type and written back with the same size. For
  // this reason callers can pass a plain LONG for settings of different widths.
  void Set(WORD id, LONG value)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(ddm_GetSettingById(id, &pdev_->settings, pdev_->printerData, &type, &size, slot), DDM_OK) << id;
    // Wipes the old value read above, so that a narrower store leaves no stale bytes behind it in
    // the slot.
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    ASSERT_EQ(ddm_SetSettingById(id, &pdev_->settings, pdev_->printerData, type, size, slot), DDM_OK) << id;
  }
  void SetText(WORD id, const std::u16string& text)
  {
    const WCHAR* p = text.c_str();
    // A string setting is passed as the address of the string pointer, not as the characters
    // themselves, and its size is in bytes with the terminating null included.
    ASSERT_EQ(ddm_SetSettingById(id, &pdev_->settings, pdev_->printerData, DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK)
        << id;
  }

  // The version lives in two places: the job functions are given the PDEV with its snapshot, the
  // operators go through the command context. Changing one alone would mix two versions in a
  // single stream.
  void SetPdl(DWORD version)
  {
    pdev_->snapshot.pdlVersion = version;
    pdl_SetPdlVersion(pdev_->commands, version);
  }

  // A per-copy header table of `headers` in slots of `slotSize` bytes with their placeholder offsets.
  void HoldHeaderTable(const std::vector<std::string>& headers, DWORD slotSize, const std::vector<DWORD>& offsets)
  {
    const size_t n = headers.size();
    // One block holds the head, then n slots, then n offsets of 4 bytes. Two headers in slots of
    // 64 take 2 x 64 + 2 x 4 = 136 bytes after the head. `offsets` needs as many entries as
    // `headers`.
    table_.assign(sizeof(JobHeaderTable) + n * (slotSize + 4), 0);
    BYTE* slots = table_.data() + sizeof(JobHeaderTable);
    for (size_t i = 0; i < n; ++i) {
      const DWORD length = static_cast<DWORD>(headers[i].size());
      std::memcpy(slots + i * slotSize, &length, 4);
      // A slot starts with its 4-byte length, so a slot of 64 has room for 60 characters. The copy
      // is cut to that room while the stored length stays the full one.
      std::memcpy(slots + i * slotSize + 4, headers[i].data(), std::min<size_t>(headers[i].size(), slotSize - 4));
    }
    auto* offsetArray = reinterpret_cast<DWORD*>(slots + n * slotSize);
    for (size_t i = 0; i < n; ++i) std::memcpy(offsetArray + i, &offsets[i], 4);
    // The head points into the same block. `table_` must therefore not be resized or moved once
    // the PDEV holds it; a new table is made by calling this function again.
    const JobHeaderTable head{static_cast<DWORD>(n), slotSize, slots, offsetArray};
    std::memcpy(table_.data(), &head, sizeof head);
    pdev_->jobHeaderTable = table_.data();
  }

  // Reads a slot back from the table as it is now, with its stored length, so a test can see
  // whether a writer changed the header in place.
  std::string Slot(size_t index) const
  {
    JobHeaderTable head{};
    std::memcpy(&head, table_.data(), sizeof head);
    DWORD length = 0;
    std::memcpy(&length, head.slots + index * head.slotSize, 4);
    return std::string(reinterpret_cast<const char*>(head.slots + index * head.slotSize + 4), length);
  }

  // The job's paper: setting 262 and the PDEV's physical paper of that size in tenths of a millimetre.
  void Paper(SHORT value, WORD width, WORD length)
  {
    Set(262, value);
    // 254 tenths of a millimetre make an inch. Multiplying before dividing keeps the loss of the
    // whole-number division below one page unit.
    pdev_->physicalPaper.width = static_cast<LONG>(width) * kPageUnitsPerInch / 254;
    pdev_->physicalPaper.length = static_cast<LONG>(length) * kPageUnitsPerInch / 254;
  }

  std::unique_ptr<ctxtest::DriverFolder> folder_;
  HMODULE module_ = nullptr;
  bool bound_ = false;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  // Backs the PDEV's `printerData` pointer, so it has to live as long as the PDEV. `Close` doesn't
  // clear it, so it isn't reset to zeros by a second `Open`.
  std::vector<BYTE> printerData_ = std::vector<BYTE>(svc_test::kPrinterDataBytes);
  std::unique_ptr<RenderPdev> pdev_;
  rendertest::VectorSink sink_;
  Bytes table_;
};

// ---- PDL version and version lines ----------------------------------------------------------------------

TEST_F(JobStreamTest, PdlVersionIsHeldToItsRangeAndLowestWithoutTheChoice)
{
  // `raw` goes to setting 8205. The accepted range runs from 1.5.1 to 2.0.13, and values outside
  // it move to the nearer end: 1.4.0 becomes 1.5.1 and 0x01030001 becomes 2.0.13. With setting
  // 1332 at 0, the raw value 2.0.8 is ignored and the lowest version results.
  struct Case {
    const char* name;
    LONG raw;
    LONG choice;  // setting 1332
    DWORD expected;
    const char* line;
  };
  const Case cases[] = {
      {"below 1.5.1", 0x01010400, 1, 0x01010501, "%QVMLQ-1.5.1%\n"},
      {"inside", 0x01010902, 1, 0x01010902, "%QVMLQ-1.9.2%\n"},
      {"highest", 0x0102000D, 1, 0x0102000D, "%QVMLQ-2.0.13%\n"},
      {"above 2.0.13", 0x01030001, 1, 0x0102000D, "%QVMLQ-2.0.13%\n"},
      {"no version", 0, 1, 0x01010501, "%QVMLQ-1.5.1%\n"},
      {"choice off", 0x01020008, 0, 0x01010501, "%QVMLQ-1.5.1%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(8205, c.raw);
    Set(1332, c.choice);
    // The version is worked out from the settings here, not taken from the snapshot, which stays
    // at 2.0.13 through the loop.
    const DWORD v = job_GetPdlVersion(pdev_.get());
    EXPECT_EQ(v, c.expected);
    char lines[128];
    ASSERT_GT(job_FormatVersionLines(v, lines, sizeof lines), 0);
    // Compares the first line only, because the system line follows it in the same buffer.
    EXPECT_EQ(std::string(lines).substr(0, std::strlen(c.line)), c.line);
  }
}

TEST_F(JobStreamTest, SystemLineCarriesTheSystemVersionInHexadecimal)
{
  struct Case {
    const char* name;
    DWORD major, minor;
    bool readable;
    const char* line;
  };
  // Version 10 is written as `a`. When the system version can't be read, the line falls back to
  // 5.0, even though 10.0 has been set.
  const Case cases[] = {
      {"Windows 10", 10, 0, true, "%WINNT-a.0,MLQDRV-2716.1%\n"},
      {"Windows 7", 6, 1, true, "%WINNT-6.1,MLQDRV-2716.1%\n"},
      {"version unreadable", 10, 0, false, "%WINNT-5.0,MLQDRV-2716.1%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_SetOsVersion(c.major, c.minor, 1, 2);
    plat_SetOsVersionReadable(c.readable ? TRUE : FALSE);
    char lines[128];
    const int n = job_FormatVersionLines(0x01010501, lines, sizeof lines);
    // The result is the length without the terminating null, so it can serve directly as the
    // string's size.
    EXPECT_EQ(std::string(lines, static_cast<size_t>(n)), std::string("%QVMLQ-1.5.1%\n") + c.line);
  }
  // The last case left the version unreadable. Switching it back leaves the 8-byte buffer as the
  // one reason for the -1 below.
  plat_SetOsVersionReadable(TRUE);
  char small[8];
  EXPECT_EQ(job_FormatVersionLines(0x01010501, small, sizeof small), -1);
}

// ---- Prologue -------------------------------------------------------------------------------------------

TEST_F(JobStreamTest, PrologueFromAPerCopySlotIsByteExact)
{
  HoldHeaderTable({"\x1b%-12345X@PJL JOB COPY=1\n", "\x1b%-12345X@PJL JOB COPY=2\n"}, 64, {0, 0});
  // Deliberately differs from the snapshot's 2.0.13. The version line below shows the snapshot's
  // value, while the second identity comment ends with this setting as 1020008.
  Set(8205, 0x01020008);
  Set(348, 3);
  // Moves both the time of day and the tick: 05:06:07 plus 1.5 seconds prints as 05:06:08, and the
  // elapsed time prints as 1500ms.
  plat_AdvanceClock(1500);
  // The index counts from 0, so 1 picks the header with COPY=2.
  ASSERT_EQ(job_WriteJobHeader(pdev_.get(), 1), 0);

  Bytes expected = Text("\x1b%-12345X@PJL JOB COPY=2\n");       // slot 1, unchanged
  Append(expected, Text("%QVMLQ-2.0.13%\n"));                    // PDL version line
  Append(expected, Text("%WINNT-a.0,MLQDRV-2716.1%\n"));        // system line
  Append(expected, {0x45, 0x41, 0x90});                          // EA: 2 x 64 + 1 x 16 + 0
  // The value goes out high byte first: 3 is 00 03.
  Append(expected, {0x46, 0x41, 0x01, 0x00, 0x03});              // FA kind 1, setting 348
  Append(expected, Comment("\"[2026,03/04,05:06:08][Report][FILE:]\""));
  // The system version is in hexadecimal here too: a:0:4a65:2 is 10, 0, build 19045 and 2, as set
  // in `Open`.
  Append(expected, Comment("\"[1500ms][JOBTEST.DDD:1020003:0][a:0:4a65:2:][1020008]\""));
  Append(expected, Comment("\"[1500ms][PF02070202][DRV-x64]\""));
  EXPECT_EQ(FirstDifference(sink_.bytes, expected), "");

  // A header that cannot be written stops the prologue: no version lines, operators or comments follow.
  sink_.bytes.clear();
  // The table has slots 0 and 1, so index 2 lies past its end.
  EXPECT_EQ(job_WriteJobHeader(pdev_.get(), 2), -1);
  EXPECT_TRUE(sink_.bytes.empty());
}

TEST_F(JobStreamTest, JobOperatorsFollowTheFormSettingsAndTheVersion)
{
  struct Case {
    const char* name;
    DWORD version;
    DWORD overlay, form;
    std::vector<std::string> codes;  // operators after the header and version lines
  };
  // The rows bracket the limit for EH: 1.9.2 sends it, 1.9.1 leaves it out under the same overlay
  // setting. With form registration on, EE takes the place of FA.
  const Case cases[] = {
      {"1.9.2 with overlay: EH follows EA", kPdl192, 1, 0, {"EA", "EH", "FA", "EP", "EP", "EP"}},
      {"1.9.1 with overlay: no EH", kPdl191, 1, 0, {"EA", "FA", "EP", "EP", "EP"}},
      {"overlay off", kPdl192, 0, 0, {"EA", "FA", "EP", "EP", "EP"}},
      {"form registration: EE, no FA", kPdl192, 0, 1, {"EA", "EE", "EP", "EP", "EP"}},
  };
  HoldHeaderTable({"\x1b%-12345X@PJL JOB\n"}, 32, {0});
  SetText(338, u"FORM1234");
  SetText(340, u"OVERLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    SetPdl(c.version);
    pdev_->snapshot.formOverlay = c.overlay;
    pdev_->snapshot.formRegistration = c.form;
    pdl_EnableStateCache(pdev_->commands, 0);  // FA goes out on every run
    ASSERT_EQ(job_WriteJobHeader(pdev_.get(), 0), 0);
    std::vector<std::string> codes = Codes(sink_.bytes);
    // Drops the entries for the universal exit and the text lines, so that operators alone remain
    // to compare.
    codes.erase(std::remove(codes.begin(), codes.end(), ""), codes.end());
    EXPECT_EQ(codes, c.codes);
  }
  std::string dump;
  (void)jobdump_DumpStream(sink_.bytes, dump);
  // The sink still holds the last run, the one with form registration, so the name from setting
  // 338 must show up in its stream.
  EXPECT_NE(dump.find("FORM1234"), std::string::npos) << dump;
}

TEST_F(JobStreamTest, FaValueComesFromTheQualityOrSetting348And200StandsForZero)
{
  struct Case {
    const char* name;
    LONG from386, quality, s348;
    WORD expected;
  };
  // Setting 386 chooses the source: 1 takes the quality from setting 14, 0 takes setting 348. A
  // resulting 0 is replaced by 200.
  const Case cases[] = {
      {"setting 348", 0, 600, 4, 4},
      {"quality when 386 is 1", 1, 600, 4, 600},
      {"zero gives 200", 0, 600, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    // With the cache on, an operator that repeats the current state could be left out, and a case
    // would depend on the one before it.
    pdl_EnableStateCache(pdev_->commands, 0);
    Set(386, c.from386);
    Set(14, c.quality);
    Set(348, c.s348);
    ASSERT_EQ(job_EmitFaValue(pdev_.get()), 0);
    // Two value bytes, high one first: 600 is 0x0258 and ends the operator with 02 58, while 200
    // ends it with 00 C8.
    const Bytes fa{0x46, 0x41, 0x01, static_cast<BYTE>(c.expected >> 8), static_cast<BYTE>(c.expected)};
    EXPECT_EQ(sink_.bytes, fa);
  }
}

TEST_F(JobStreamTest, HeaderSlotIsCheckedAgainstTheTableBeforeItIsUsed)
{
  // A 20-blank placeholder at offset 10 of a 44-byte header.
  const std::string header = "@PJL JOB\n" + std::string(1, 'X') + std::string(20, ' ') + "\n@PJL EOJ END\n";
  ASSERT_EQ(header.size(), 44u);
  struct Case {
    const char* name;
    DWORD slotSize;
    DWORD recipient;
    DWORD lengthOverride;  // 0: the header's length
    DWORD offset;
    DWORD printedPages;  // 21 printed pages make 12 booklet sides
    int result;
  };
  // Each failing row breaks one bound. There is one slot, so recipient 1 is past the end; a slot
  // of 64 holds 60 characters, so length 61 is too long; offset 44 is the header's end; offset 25
  // leaves 19 bytes, one fewer than the 20-blank placeholder. At four pages a sheet, 21 pages need
  // 6 sheets and so 12 sides.
  const Case cases[] = {
      {"recipient past the slots", 64, 1, 0, 0, 0, -1},
      {"length past the slot", 64, 0, 61, 0, 0, -1},
      {"placeholder past the header", 64, 0, 0, 44, 21, -1},
      {"placeholder without room for the line", 64, 0, 0, 25, 21, -1},
      {"booklet count written into the blanks", 64, 0, 0, 10, 21, 0},
  };
  pdev_->snapshot.printerFolded = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    // Rebuilt for each case, since the length override and a successful write both change the
    // table.
    HoldHeaderTable({header}, c.slotSize, {c.offset});
    // The first slot follows the head directly and begins with its length, so this overwrites the
    // length of slot 0 without touching its text.
    if (c.lengthOverride != 0) std::memcpy(table_.data() + sizeof(JobHeaderTable), &c.lengthOverride, 4);
    pdev_->job.printedPages = c.printedPages;
    // The second argument selects the block: 1 writes the header, 0 the trailer.
    EXPECT_EQ(job_WritePjlBlock(pdev_.get(), 1, c.recipient), c.result);
    if (c.result != 0) {
      EXPECT_TRUE(sink_.bytes.empty());
      continue;
    }
    std::string patched = header;
    // The line covers 8 of the 20 blanks and the other 12 stay, so the header keeps its 44 bytes
    // and the stored length remains right.
    patched.replace(10, 8, "@BKTP=12");
    // The count is written into the table's own slot, and the emitted bytes are that patched slot.
    EXPECT_EQ(Slot(0), patched);
    EXPECT_EQ(std::string(sink_.bytes.begin(), sink_.bytes.end()), patched);
  }
}

TEST_F(JobStreamTest, BuiltHeaderComesFromTheModelAndItsBufferGoesBackToTheHeap)
{
  // No per-copy table: the header is sized, written and emitted; the model has no commands, so it is the UEL.
  const LONG size = pjl_GetHeaderSize(printer_, &pdev_->settings, pdev_->model, pdev_->linked, nullptr, 0);
  ASSERT_GT(size, 0);
  // A heap with room for one header at a time: every write after the first needs the last buffer freed.
  HeapDestroy(pdev_->heap);
  // The limit is one and a half times the header size, so one buffer fits and a second one beside
  // it doesn't. A buffer kept after any write would make the next round fail.
  pdev_->heap = HeapCreate(0, 0, static_cast<SIZE_T>(size) + size / 2);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    sink_.bytes.clear();
    ASSERT_EQ(job_WritePjlBlock(pdev_.get(), 1, 0), 0);
    EXPECT_EQ(std::string(sink_.bytes.begin(), sink_.bytes.end()), "\x1b%-12345X");
  }
  HeapDestroy(pdev_->heap);
  // Half the header's size can't hold the buffer, so the write must fail before the first byte
  // goes out.
  pdev_->heap = HeapCreate(0, 0, static_cast<SIZE_T>(size) / 2);
  sink_.bytes.clear();
  EXPECT_EQ(job_WritePjlBlock(pdev_.get(), 1, 0), -1) << "no room for the header";
  EXPECT_TRUE(sink_.bytes.empty());
}

// ---- Comments -------------------------------------------------------------------------------------------

TEST_F(JobStreamTest, CommentsAreSplitInto255BytePieces)
{
  plat_AdvanceClock(42);
  const std::string text(600, 'x');
  ASSERT_EQ(job_WriteTraceComment(pdev_.get(), text.c_str(), JOB_COMMENT_ELAPSED), 0);
  // The quotes enclose the whole comment, not each piece: 7 characters before the text, 600 of
  // text and 1 after give 608, split into 255, 255 and 98.
  const std::string whole = "\"[42ms]" + text + "\"";
  Bytes expected = Comment(whole.substr(0, 255));
  Append(expected, Comment(whole.substr(255, 255)));
  Append(expected, Comment(whole.substr(510)));
  EXPECT_EQ(FirstDifference(sink_.bytes, expected), "");

  struct Case {
    const char* name;
    int event;
    int result;
    std::string text;
  };
  const Case cases[] = {
      {"start page", JOB_EVENT_START_PAGE, 0, "\"[42ms]StartPage\""},
      {"skipped back", JOB_EVENT_SKIP_BACKFACE, 0, "\"[42ms]skip backface of duplex\""},
      {"empty event text still has quotes and blocks", JOB_EVENT_MARK, 0, "\"[42ms]\""},
      {"unknown event", 9, -1, ""},
      {"event 0", 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    EXPECT_EQ(job_WriteEventComment(pdev_.get(), c.event), c.result);
    // A rejected event writes nothing, not even an empty comment.
    EXPECT_EQ(sink_.bytes, c.result == 0 ? Comment(c.text) : Bytes{});
  }
  // Flag 1 restarts the elapsed time.
  sink_.bytes.clear();
  // With both flags set, the restart takes effect before the elapsed time is formed, so the
  // comment shows 0ms and not the 42ms since `Open`.
  ASSERT_EQ(job_WriteTraceComment(pdev_.get(), "", JOB_COMMENT_START_TICK | JOB_COMMENT_ELAPSED), 0);
  EXPECT_EQ(sink_.bytes, Comment("\"[0ms]\""));
}

// ---- Page commands --------------------------------------------------------------------------------------

TEST(PaperCode, ModelRecordSizeAndCodeChooseWhatEcCarries)
{
  const auto paper = [](WORD code, MdbSizePair smallest, MdbSizePair largest) {
    MdbPaper p;
    p.type = 10;
    p.word1 = code;
    p.sizeMin = smallest;
    p.sizeMax = largest;
    return p;
  };
  const MdbPaper fixedA4 = paper(9, {2100, 2970}, {2100, 2970});
  const MdbPaper fixedCustom = paper('Q', {2100, 2970}, {2100, 2970});
  const MdbPaper fixedNoCode = paper(0xFFFF, {1000, 1000}, {1000, 1000});
  const MdbPaper range = paper('Q', {900, 1400}, {3000, 4500});
  const MdbPaper rangeNotQ = paper(9, {900, 1400}, {3000, 4500});
  struct Case {
    const char* name;
    const ModelRecord* record;
    WORD width, length;
    int result;
    BYTE code;
    WORD sendWidth, sendLength;
  };
  const Case cases[] = {
      {"no model record", nullptr, 1234, 2345, 0, 'Q', 1234, 2345},
      {"fixed A4 sends its code", &fixedA4, 2100, 2970, 0, 9, 0, 0},
      {"fixed paper coded Q", &fixedCustom, 2100, 2970, 0, 'Q', 2100, 2970},
      {"fixed paper without a code", &fixedNoCode, 1000, 1000, 0, 'Q', 1000, 1000},
      {"size range of A4 sends code 5", &range, 2100, 2970, 0, 5, 0, 0},
      {"size range, other size", &range, 2000, 2970, 0, 'Q', 2000, 2970},
      {"size range not coded Q", &rangeNotQ, 2000, 2970, -1, 'Q', 2000, 2970},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE code = 0;
    WORD w = 0, l = 0;
    EXPECT_EQ(job_ChoosePaperCode(c.record, c.width, c.length, &code, &w, &l), c.result);
    // After a failure the outputs are not compared, so the code and sizes in the -1 row carry no
    // meaning.
    if (c.result != 0) continue;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(w, c.sendWidth);
    EXPECT_EQ(l, c.sendLength);
  }
}

TEST_F(JobStreamTest, PageStartSendsTrayPaperColourAndOrientation)
{
  struct Case {
    const char* name;
    DWORD version;
    DWORD colourMode;
    LONG pageColour;
    SHORT paperValue;
    WORD width, length;
    Bytes expected;
    DWORD custom;
  };
  // The third byte is the colour class: modes 1 to 3 go out as they are, while mode 0 takes the
  // class from the page, here 2. The fourth is the low byte of the tray code. For paper Q two
  // big-endian floats follow: 42 C8 00 00 is 100.0 and 43 16 00 00 is 150.0, the millimetres of
  // 1000 and 1500 tenths.
  const Case cases[] = {
      {"A4 from its model code, 2.0.6 adds AA", kPdl206, 2, 0, 9, 2100, 2970,
       {0x45, 0x63, 0x02, 0x04, 0x09, 0x41, 0x41, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 0},
      {"A4 size of the custom paper goes out as code 5", kPdl205, 1, 0, 256, 2100, 2970,
       {0x45, 0x63, 0x01, 0x04, 0x05}, 0},
      {"custom size in millimetres", kPdl205, 0, 2, 256, 1000, 1500,
       {0x45, 0x63, 0x02, 0x04, 'Q', 0x42, 0xC8, 0, 0, 0x43, 0x16, 0, 0}, 1},
      {"paper unknown to the model", kPdl205, 3, 0, 300, 1000, 1500,
       {0x45, 0x63, 0x03, 0x04, 'Q', 0x42, 0xC8, 0, 0, 0x43, 0x16, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    SetPdl(c.version);
    pdev_->snapshot.colourMode = c.colourMode;
    pdev_->job.pageColour = c.pageColour;
    pdev_->job.orientationCode = 1;
    pdev_->job.currentTray = kTrayValue;
    // The paper number picks the model record, while the size comes from the physical paper. That
    // is how paper 256 can be sent once as A4 and once as a custom size.
    Paper(c.paperValue, c.width, c.length);
    ASSERT_EQ(job_EmitPageStart(pdev_.get()), 0);
    EXPECT_EQ(FirstDifference(sink_.bytes, c.expected), "");
    EXPECT_EQ(pdev_->job.currentTray, static_cast<SHORT>(kTrayValue));
    EXPECT_EQ(pdev_->job.pageKind, JOB_PAGE_APPLICATION);
    // Marks the papers sent with an explicit size; it is set again on each page start, also back
    // to 0.
    EXPECT_EQ(pdev_->customPaper, c.custom);
  }
  Paper(9, 2100, 2970);
  pdev_->snapshot.colourMode = 0;
  // Class 3 is accepted as a job-wide mode in the table above but refused when it comes from the
  // page.
  pdev_->job.pageColour = 3;
  EXPECT_EQ(job_EmitPageStart(pdev_.get()), -1) << "page class 3 under per-page detection";
  // Back to a valid class, so that the next failure is due to the tray alone.
  pdev_->job.pageColour = 0;
  pdev_->job.currentTray = 999;
  EXPECT_EQ(job_EmitPageStart(pdev_.get()), -1) << "a tray the model does not know";
}

TEST_F(JobStreamTest, BlankPagesAndBacksFollowTheVersion)
{
  Paper(9, 2100, 2970);
  // Ec with class 1, tray code 4 and paper code 9: the start that an inserted page must have
  // whatever operators follow.
  const Bytes begin{0x45, 0x63, 0x01, 0x04, 0x09};
  struct Case {
    const char* name;
    DWORD version;
    int kind;
    BOOL needs;
    std::vector<std::string> codes;
  };
  // The pairs sit on both sides of a version limit: 2.0.0 for the blank-page operator, 1.9.3 for
  // the sheet break. Below 1.9.3 a back is filled with a whole blank page, and only for kind 2
  // when it is needed; the other rows succeed without writing anything.
  const Case cases[] = {
      {"blank page from 2.0.0: FE 17", kPdl200, 0, FALSE, {"Ec", "Aa", "FE", "ED"}},
      {"blank page before 2.0.0: FB", kPdl193, 0, FALSE, {"Ec", "Aa", "FB", "ED"}},
      {"back from 1.9.3: FC", kPdl193, 2, TRUE, {"FC"}},
      {"back before 1.9.3, kind 2 that needs it: a blank page", kPdl192, 2, TRUE, {"Ec", "Aa", "FB", "ED"}},
      {"back before 1.9.3, kind 2 not needed", kPdl192, 2, FALSE, {}},
      {"back before 1.9.3, kind 1", kPdl192, 1, TRUE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    SetPdl(c.version);
    pdl_EnableStateCache(pdev_->commands, 0);
    pdev_->job.orientationCode = 0;
    // Kind 0 is this table's own mark for a plain blank page; kinds 1 and 2 are passed on to the
    // back-side function.
    const int r = c.kind == 0 ? job_EmitBlankPage(pdev_.get(), kTrayValue)
                              : job_BlankBackSide(pdev_.get(), kTrayValue, c.kind, c.needs);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(Codes(sink_.bytes), c.codes);
    // Just the cases that emit a page are checked for its start and kind; a lone FC or an empty
    // stream begins no page.
    if (!c.codes.empty() && c.codes[0] == "Ec") {
      EXPECT_EQ(Bytes(sink_.bytes.begin(), sink_.bytes.begin() + 5), begin) << "an inserted page of a job class";
      EXPECT_EQ(pdev_->job.pageKind, JOB_PAGE_INSERTED_BLANK);
    }
  }
}

TEST_F(JobStreamTest, PageValuesAndDuplexSwitching)
{
  struct Case {
    const char* name;
    DWORD version;
    LONG a, b;
    Bytes expected;
  };
  // Turning the first value from 1 to 0 lowers the FF byte from 5 to 4 and the AI byte from 1 to
  // 0. Below 1.7.1 neither operator is sent.
  const Case cases[] = {
      {"1.7.1: FF and AI", 0x01010701, 1, 1, {0x46, 0x46, 0x05, 0x41, 0x49, 0x01}},
      {"only 1294", 0x01010701, 0, 1, {0x46, 0x46, 0x04, 0x41, 0x49, 0x00}},
      {"before 1.7.1: nothing", 0x01010600, -1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    SetPdl(c.version);
    pdl_EnableStateCache(pdev_->commands, 0);
    pdev_->snapshot.triState[0] = c.a;
    pdev_->snapshot.triState[1] = c.b;
    ASSERT_EQ(job_EmitPageValues(pdev_.get()), 0);
    EXPECT_EQ(sink_.bytes, c.expected);
  }
  // Indexed by the duplex value. Values 0 and 4 have no FH: the call still succeeds, writes
  // nothing and leaves the stored duplex as it was.
  const Bytes fh[] = {{}, {0x46, 0x48, 0, 2}, {0x46, 0x48, 1, 2}, {0x46, 0x48, 1, 1}, {}};
  for (LONG duplex = 0; duplex <= 4; ++duplex) {
    SCOPED_TRACE(duplex);
    sink_.bytes.clear();
    // Starts from no duplex each time, so the check below shows whether this call stored the
    // value.
    pdev_->job.duplexValue = 0;
    ASSERT_EQ(job_EmitDuplexMode(pdev_.get(), duplex), 0);
    EXPECT_EQ(sink_.bytes, fh[duplex]);
    EXPECT_EQ(pdev_->job.duplexValue, fh[duplex].empty() ? 0 : duplex);
  }
}

TEST_F(JobStreamTest, DuplexSwitchesPerSideWithASheetBreakAfterTheFirst)
{
  SetPdl(0x01020008);
  pdev_->snapshot.perPageDuplex = 1;
  pdev_->snapshot.samePaper = 1;
  struct Step {
    const char* name;
    LONG duplex;
    BOOL paperChanged;
    SHORT tray;
    std::vector<std::string> codes;
  };
  // These steps form one sequence and can't be reordered: each starts with the duplex the last one
  // left. The first goes from 0 to 2 and needs no sheet break; the last goes from 2 to 1, where FC
  // must end the sheet before FH changes the mode.
  const Step steps[] = {
      {"first side: FH without FC", 2, FALSE, 1, {"FH"}},
      {"same duplex: nothing", 2, FALSE, 1, {}},
      {"paper change on another tray: nothing", 2, TRUE, 1, {}},
      {"paper change on tray 7: FC", 2, TRUE, 7, {"FC"}},
      {"duplex change: FC then FH", 1, FALSE, 1, {"FC", "FH"}},
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(c.name);
    sink_.bytes.clear();
    Set(16, c.duplex);
    pdev_->job.currentTray = c.tray;
    ASSERT_EQ(job_SwitchDuplex(pdev_.get(), c.paperChanged), 0);
    EXPECT_EQ(Codes(sink_.bytes), c.codes);
    EXPECT_EQ(pdev_->job.duplexValue, c.duplex);
  }
  sink_.bytes.clear();
  SetPdl(0x01020007);
  // 3 differs from the 1 left by the last step, so a switch would be due; the silence comes from
  // version 2.0.7 alone.
  Set(16, 3);
  ASSERT_EQ(job_SwitchDuplex(pdev_.get(), FALSE), 0);
  EXPECT_TRUE(sink_.bytes.empty()) << "before 2.0.8 the duplex holds for the job";
}

// ---- Trailer --------------------------------------------------------------------------------------------

TEST_F(JobStreamTest, TrailerWithoutTheCapabilityIsTheUelAndEndOfJob)
{
  pdev_->snapshot.capabilityFlag = 0;
  ASSERT_EQ(job_WritePjlBlock(pdev_.get(), 0, 0), 0);
  EXPECT_EQ(std::string(sink_.bytes.begin(), sink_.bytes.end()), "\x1b%-12345X@EOJO\n");
}

TEST_F(JobStreamTest, EpilogueWithTheCapabilityCarriesTheJobInformationBlock)
{
  // The capability has to be in the model, which is read while opening, so the setup is made anew.
  // This also replaces the PDEV, so its fields are filled in afterwards.
  Open(kJobAttrFlag);
  pdev_->snapshot.capabilityFlag = 1;
  pdev_->snapshot.copies = 1;
  pdev_->snapshot.nup = 1;
  pdev_->job.printedPages = 1;
  pdev_->job.sheets = 1;
  pdev_->job.pageKind = JOB_PAGE_APPLICATION;
  pdev_->job.currentTray = 1;
  pdev_->physicalPaper.width = 2100 * kPageUnitsPerInch / 254;
  pdev_->physicalPaper.length = 2970 * kPageUnitsPerInch / 254;
  // The collector must exist before a page can be added, and the page takes its size, tray and
  // kind from the fields set above. `Close` destroys the collector.
  ASSERT_EQ(jic_Create(pdev_.get()), 0);
  ASSERT_EQ(jic_AddPage(pdev_.get(), FALSE), 0);
  // `Open` restarted the tick, so exactly these 7 ms appear in the EndJob comment.
  plat_AdvanceClock(7);
  ASSERT_EQ(job_WriteJobEpilogue(pdev_.get()), 0);

  Bytes expected = Comment("\"[7ms]EndJob\"");
  Append(expected, {0x45, 0x42});  // EB
  // Size and tray in the page line are those of the added page: 2100 x 2970 tenths went through
  // page units and must come back as 210.0X297.0. The version is the snapshot's 2.0.13.
  const char* block =
      "\x1b%-12345X"
      "@PJL COMMENT QVJOBINFO VERSION=1.2.0\n"
      "@PJL COMMENT QVJOBINFO BEGIN\n"
      "@PJL COMMENT QVJOBINFO PDLTYPE=PDL[KORSA]:VERSION[2.0.13]\n"
      "@PJL COMMENT QVJOBINFO JOBTYPE=PRINT\n"
      "@PJL COMMENT QVJOBINFO STOREDJOBTYPE=IMMEDIATE\n"
      "@PJL COMMENT QVJOBINFO JOBCOPIES=1\n"
      "@PJL COMMENT QVJOBINFO PAGECOPIES=1\n"
      "@PJL COMMENT QVJOBINFO DUPLEXTYPE=SIMPLEX\n"
      "@PJL COMMENT QVJOBINFO NUP=1\n"
      "@PJL COMMENT QVJOBINFO POSTER=1\n"
      "@PJL COMMENT QVJOBINFO BOOKLETTYPE=TYPE[NOBOOKLET]\n"
      "@PJL COMMENT QVJOBINFO PAGEORDER=1TON\n"
      "@PJL COMMENT QVJOBINFO SLIPSHEET=NOSLIPSHEET\n"
      "@PJL COMMENT QVJOBINFO TONERSAVE=OFF\n"
      "@PJL COMMENT QVJOBINFO PHYSICALPAGES=1\n"
      "@PJL COMMENT QVJOBINFO LOGICALPAGES=1\n"
      "@PJL COMMENT QVJOBINFO ESTIMATEDSHEETS=1\n"
      "@PJL COMMENT QVJOBINFO PAGEINFOBEGIN\n"
      "@PJL COMMENT QVJOBINFO PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[1]:DUPLEX[SIMPLEX]\n"
      "@PJL COMMENT QVJOBINFO PAGEINFOEND\n"
      "@PJL COMMENT QVJOBINFO END\n"
      "@PJL EOJ\n";
  Append(expected, Text(block));
  EXPECT_EQ(FirstDifference(sink_.bytes, expected), "");

  // The stream reads back as EP, EB, then the universal exit and the PJL lines.
  std::string error;
  std::vector<JobItem::Kind> kinds;
  ASSERT_EQ(jobdump_ReadStream(sink_.bytes, [&](const JobItem& item) { kinds.push_back(item.kind); }, &error), 0)
      << error;
  // Guards the fixed indexes below. The number of text items is left open, so the last one is
  // reached through `back()`.
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], JobItem::kOperator);
  EXPECT_EQ(kinds[1], JobItem::kOperator);
  EXPECT_EQ(kinds[2], JobItem::kUel);
  EXPECT_EQ(kinds.back(), JobItem::kText);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
