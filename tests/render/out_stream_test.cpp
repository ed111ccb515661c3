// The output stream over a real spool job and real files: buffer boundaries, delivery by mode, refused and short
// writes with the failure box scripted, the saved copy, the diversion, the channels and their closing, and the
// job-level output functions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/pdl_writer.h"
#include "render/pipeline/job_output.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/render_pdev.h"
#include "settings/services_fixture.h"
#include "tests/render/sample_printer_record.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using svc_test::TempRoot;

// Every fixture sets up one printer with this name, and the engine handle is opened on it.
constexpr WCHAR kPrinter[] = u"Stream Test Printer";
constexpr WCHAR kEngineDocument[] = u"engine job";
// Capture file names are checked against this folder followed by the prefix QVP.
constexpr WCHAR kTempFolder[] = u"C:\\Windows\\Temp\\";
constexpr WCHAR kOutFolder[] = u"C:\\out";  // files the tests attach
constexpr WCHAR kCaption[] = u"Output caption";
constexpr WCHAR kSavedCopyText[] = u"The saved copy could not be written.";

// The bytes repeat after 23 places, and 23 does not divide the stream's 2048-byte buffer, so a
// block dropped or doubled at a buffer edge shifts the text. Seeds 'a' and 'A' give ranges that do
// not overlap (a to w, A to W), which makes swapped blocks visible too.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}
// Gives a view into the string, not a copy. With a literal, as in Bytes("abc"), the temporary
// string dies at the end of the statement, so the stream must have copied what it buffers before
// its write returns.
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
DWORD Len(const std::string& s) { return static_cast<DWORD>(s.size()); }

// A machine with one printer; the "engine" holds a printer handle with its job started, as the graphics engine
// does for the PDEV; the stream takes its failure texts from a small resource file.
class OutStreamTest : public ::testing::Test {
 protected:
  // Faults and recorded boxes are process-wide, so they are cleared before anything else in case
  // an earlier test stopped half way. The engine's job is started before the stream exists,
  // because the stream borrows that handle as its channel.
  void SetUp() override {
    plat_SetAdministrator(TRUE);
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    plat_ResetMessageBoxes();
    ASSERT_TRUE(rendertest::AddSamplePrinter(kPrinter));
    ASSERT_TRUE(OpenPrinterW(kPrinter, &engine_, nullptr));
    StartEngineJob();
    ASSERT_TRUE(CreateDirectoryW(kOutFolder, nullptr));

    // String 6 is the caption of the failure box and string 4 the saved-copy text; the box tests
    // rely on these two ids.
    const std::string texts = root_.Path() + "/stream_texts.xrs";
    svc_test::WriteFile(texts, svc_test::StringContainer({{6, kCaption}, {4, kSavedCopyText}}));
    // The path is widened one char at a time, which holds as long as the temporary root's path is
    // plain ASCII.
    module_ = LoadLibraryExW(std::u16string(texts.begin(), texts.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    stream_ = out_CreateStream(module_);
    ASSERT_NE(stream_, nullptr);
  }
  // The faults go first, so that bytes still buffered in the stream do not meet a scripted
  // failure. The stream is destroyed before the printer handle and the module it was given. The
  // null checks cover a setup that stopped early and a test that destroyed the stream itself.
  void TearDown() override {
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    plat_ResetMessageBoxes();
    if (stream_ != nullptr) (void)out_DestroyStream(stream_);
    if (engine_ != nullptr) ClosePrinter(engine_);
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // Tests with several cases end the job and call this again, so engineJob_ names the newest job
  // and its spool file starts empty. The cast is needed because DOC_INFO_1W takes non-const
  // strings.
  void StartEngineJob() {
    DOC_INFO_1W doc{const_cast<LPWSTR>(kEngineDocument), nullptr, nullptr};
    engineJob_ = StartDocPrinterW(engine_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(engineJob_, 0u);
  }
  // Reads the spool file from the host's disk, so it sees what has been delivered and not what the
  // stream still buffers. The marker "<no job>" keeps a missing job apart from an empty one.
  static std::string JobBytes(DWORD jobId) {
    char host[4096] = {};
    if (!plat_GetJobFilePath(jobId, host, sizeof host)) return "<no job>";
    return svc_test::ReadFile(host);
  }
  std::string FileBytes(const std::u16string& windowsPath) const {
    return svc_test::ReadFile(root_.Host(windowsPath.c_str()));
  }
  // Asks for the attributes instead of opening the file, so the check leaves no handle behind that
  // could block a later delete.
  bool FileExists(const std::u16string& path) const {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Id and status of the newest job with this document name (0, 0 when there is none).
  std::pair<DWORD, DWORD> FindJob(const std::u16string& document) const {
    std::pair<DWORD, DWORD> found{0, 0};
    // Ids are probed upwards and a later match replaces an earlier one, so the highest id with
    // this name wins. Jobs above 255 would not be found.
    for (DWORD id = 1; id < 256; ++id) {
      DWORD needed = 0;
      // The first call passes no buffer and is expected to fail; it reports the size needed. A
      // size still 0 means there is no job with this id.
      GetJobW(engine_, id, 1, nullptr, 0, &needed);
      if (needed == 0) continue;
      std::vector<BYTE> block(needed);
      if (!GetJobW(engine_, id, 1, block.data(), needed, &needed)) continue;
      JOB_INFO_1W info;
      // The structure is copied out, but its string pointers still point into block, so the name
      // must be compared before this round of the loop ends.
      std::memcpy(&info, block.data(), sizeof info);
      if (info.pDocument != nullptr && document == info.pDocument) found = {id, info.Status};
    }
    return found;
  }
  // Reads a recorded box by its index since the last reset, counted from 0. It also checks the
  // style, so each box read here is proved to offer OK and Cancel.
  static std::u16string BoxText(DWORD index, std::u16string* caption = nullptr) {
    WCHAR c[128] = {};
    WCHAR t[256] = {};
    UINT style = 0;
    EXPECT_TRUE(plat_GetMessageBox(index, c, 128, t, 256, &style, nullptr, nullptr));
    EXPECT_EQ(style, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND);
    if (caption != nullptr) *caption = c;
    return t;
  }

  // Built before SetUp and destroyed after TearDown, so the files outlive the handles opened on
  // them.
  TempRoot root_;
  HANDLE engine_ = nullptr;
  DWORD engineJob_ = 0;
  HMODULE module_ = nullptr;
  // Owned by the fixture. A test that destroys it must set it to null or create another, or
  // TearDown destroys it a second time.
  OutputStream* stream_ = nullptr;
};

// A closed stream answers -1 to a write, a flush and a close, as a null stream does to the first
// two. Opening with a null printer is refused too and leaves the mode closed.
TEST_F(OutStreamTest, CreatedClosedAndRefusingUntilAChannelIsOpen) {
  EXPECT_EQ(stream_->mode, OUT_MODE_CLOSED);
  EXPECT_EQ(stream_->outputFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(stream_->failureTextId, 0u);
  EXPECT_EQ(stream_->pageStore.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(out_HasChannel(stream_), 0);
  EXPECT_EQ(out_Write(stream_, 3, Bytes("abc")), -1);
  EXPECT_EQ(out_Flush(stream_), -1);
  EXPECT_EQ(out_CloseChannel(stream_), -1);
  EXPECT_EQ(out_Write(nullptr, 3, Bytes("abc")), -1);
  EXPECT_EQ(out_Flush(nullptr), -1);
  EXPECT_EQ(out_OpenEngineChannel(stream_, nullptr), -1);
  EXPECT_EQ(stream_->mode, OUT_MODE_CLOSED);

  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  EXPECT_EQ(out_HasChannel(stream_), 1);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL);
  EXPECT_EQ(out_Write(stream_, 0, nullptr), 0) << "length 0 does not look at the bytes";
  EXPECT_EQ(out_Write(stream_, 1, nullptr), -1);
  // Both 6 and -1 lie outside the accepted modes; the check on the mode below shows that a refusal
  // has no side effect.
  EXPECT_EQ(out_SetMode(stream_, 6), -1);
  EXPECT_EQ(out_SetMode(stream_, -1), -1);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL) << "a refused mode changes nothing";

  // Nothing buffered: a flush touches no channel, so even a refusing spooler is not asked.
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  EXPECT_EQ(out_Flush(stream_), 0);
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
}

// A write that fits the free space is copied and nothing is sent, even if it fills the buffer. One
// that does not fit sends the buffered bytes and then its own before it returns. With 1 byte
// buffered 2047 are free: writing 2047 leaves 2048 buffered, while writing 2048 leaves 0 buffered
// and 2049 in the job.
TEST_F(OutStreamTest, WritesUpToTheFreeSpaceAreBufferedAndOneByteMoreGoesOutWhole) {
  struct Case {
    const char* name;
    DWORD before;    // bytes written (and buffered) first
    DWORD length;    // the write under test
    DWORD buffered;  // afterwards
    size_t spooled;  // bytes in the job afterwards
  };
  // In each row buffered plus spooled equals before plus length, so no byte is lost or doubled.
  const Case cases[] = {
      {"2047 into an empty buffer", 0, 2047, 2047, 0},
      {"2048 fill it exactly", 0, 2048, 2048, 0},
      {"2049 flush nothing and go out directly", 0, 2049, 0, 2049},
      {"exactly the free space", 1, 2047, 2048, 0},
      {"one byte more than the free space", 1, 2048, 0, 2049},
      {"two bytes into one free byte", 2047, 2, 0, 2049},
      {"one byte into a full buffer", 2048, 1, 0, 2049},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
    const std::string first = Pattern(c.before, 'a');
    const std::string second = Pattern(c.length, 'A');
    if (c.before != 0) {
      ASSERT_EQ(out_Write(stream_, c.before, Bytes(first)), static_cast<int>(c.before));
    }
    EXPECT_EQ(out_Write(stream_, c.length, Bytes(second)), static_cast<int>(c.length));
    EXPECT_EQ(stream_->buffered, c.buffered);
    // Read before the close on purpose, because the close flushes and would hide how much was
    // still buffered.
    EXPECT_EQ(JobBytes(engineJob_).size(), c.spooled);
    ASSERT_EQ(out_CloseChannel(stream_), 0);
    EXPECT_EQ(JobBytes(engineJob_), first + second) << "the close flushes, in order";
    // A fresh job gives the next row an empty spool file, so its byte counts start from zero.
    ASSERT_TRUE(EndDocPrinter(engine_));
    StartEngineJob();
  }
}

// The buffer belongs to the mode in which it was filled, so each change of mode must flush before
// the switch. The six bytes written here are still buffered when the file is attached.
TEST_F(OutStreamTest, ModeChangesDeliverTheBufferWhereItWasWritten) {
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  ASSERT_EQ(out_Write(stream_, 6, Bytes("spool1")), 6);
  const std::u16string path = u"C:\\out\\attached.bin";
  {
    // The file already holds 4 bytes, which lets the attach prove that it appends. The handle
    // shares nothing, so it has to be closed before the stream opens the file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "old:", 4, &done, nullptr));
    CloseHandle(h);
  }
  DWORD size = 0;
  ASSERT_EQ(out_AttachFile(stream_, path.c_str(), &size, 0), 0);  // open always: appended
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(stream_->mode, OUT_MODE_FILE);
  EXPECT_EQ(JobBytes(engineJob_), "spool1") << "the attach flushed into the spooler";
  ASSERT_EQ(out_Write(stream_, 5, Bytes("file1")), 5);
  // "file1" is still buffered at this point. If the mode changed before the flush, it would go to
  // the spooler as well and the job would read "spool1file1both".
  ASSERT_EQ(out_SetMode(stream_, OUT_MODE_CHANNEL_AND_FILE), 0);
  EXPECT_EQ(FileBytes(path), "old:file1");
  ASSERT_EQ(out_Write(stream_, 4, Bytes("both")), 4);
  DWORD end = 0;
  // The detach flushes in mode 4, so "both" reaches file and job, and then reports the file's
  // final size: 4 old bytes, 5 of "file1" and 4 of "both" make 13.
  ASSERT_EQ(out_DetachFile(stream_, &end), 0);
  EXPECT_EQ(end, 13u);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL);
  EXPECT_EQ(stream_->outputFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileBytes(path), "old:file1both");
  EXPECT_EQ(JobBytes(engineJob_), "spool1both");
  EXPECT_TRUE(DeleteFileW(path.c_str())) << "the detach closed the file";

  EXPECT_EQ(out_DetachFile(stream_, nullptr), -1) << "nothing attached";
  EXPECT_EQ(out_AttachFile(stream_, u"C:\\missing\\folder\\x.bin", nullptr, UTIL_FILE_CREATE_ALWAYS), -1);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL) << "a file that cannot be opened leaves the mode";
}

TEST_F(OutStreamTest, ARefusingSpoolerFailsTheWriteAndEmptiesTheBuffer) {
  // The spooler takes n bytes of a call and no more: whatever the stream hands it beyond that is lost, so
  // the write that met it answers -1, as does a byte sink over the stream. Nothing reaches the channel after
  // the hole: later writes are still buffered, but every delivery fails, and a job the spooler refused fails
  // at its end.
  struct Case {
    const char* name;
    DWORD buffered;  // written first, below the buffer's size
    DWORD length;    // then this
    DWORD fault;
    DWORD skip;      // good WritePrinter calls before the fault
    DWORD value;
    int result;
  };
  // Rows with 3000 bytes send the buffer and the block as separate calls, so a skip of 1 lets the
  // 10-byte flush pass and hits the block. The last row needs one joint call: 2000 buffered and
  // 100 new bytes make 2100, cut at 2050. A separate flush of 2000 would fit under 2050 and
  // nothing would be lost.
  const Case cases[] = {
      {"direct write cut at 100", 0, 3000, PLAT_WRITE_FAULT_SHORT, 0, 100, -1},
      {"direct write cut one short", 0, 3000, PLAT_WRITE_FAULT_SHORT, 0, 2999, -1},
      {"direct write refused", 0, 3000, PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL, -1},
      {"flush before the direct write cut", 10, 3000, PLAT_WRITE_FAULT_SHORT, 0, 5, -1},
      {"flush fine, direct write cut", 10, 3000, PLAT_WRITE_FAULT_SHORT, 1, 2000, -1},
      {"cut beyond what is written", 10, 3000, PLAT_WRITE_FAULT_SHORT, 1, 3000, 3000},
      {"buffer and a short write refused together", 2000, 100, PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL, -1},
      {"buffer and a short write cut", 2000, 100, PLAT_WRITE_FAULT_SHORT, 0, 2050, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
    const std::string head = Pattern(c.buffered, 'h');
    if (c.buffered != 0) {
      ASSERT_EQ(out_Write(stream_, c.buffered, Bytes(head)), static_cast<int>(c.buffered));
    }
    // Armed after the first bytes are buffered, and these made no spooler call, so skip counts
    // from the write under test.
    plat_SpoolerInjectWriteFault(c.fault, c.skip, c.value);
    const std::string block = Pattern(c.length, 'B');
    EXPECT_EQ(out_Write(stream_, c.length, Bytes(block)), c.result);
    EXPECT_EQ(stream_->buffered, 0u);
    // With the spooler working again, the failures that follow can come only from the stream
    // remembering the loss.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    const std::string before = JobBytes(engineJob_);
    EXPECT_EQ(out_Write(stream_, 3, Bytes("end")), 3) << "a small write still goes into the buffer";
    // The close has to deliver "end" and fails after a loss, yet it still closes the channel: the
    // next row opens it again, and that new channel does not inherit the failure.
    EXPECT_EQ(out_CloseChannel(stream_), c.result == -1 ? -1 : 0);
    if (c.result == -1) {
      EXPECT_EQ(JobBytes(engineJob_), before) << "nothing follows the lost bytes";
    }
    // A refused call fails the job at its end, whereas a call cut short was a success to the
    // spooler, so that job ends normally even though bytes are missing.
    EXPECT_EQ(EndDocPrinter(engine_), c.fault == PLAT_WRITE_FAULT_FAIL ? FALSE : TRUE);
    StartEngineJob();
  }

  // A flush that the spooler cuts short fails, and the buffer is empty all the same.
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  // The sink passes operator bytes on to the stream: 2 bytes for the number and 3 for the text
  // give the 5 buffered below. The cut at 4 then loses one byte of the flush.
  PdlWriter sink{out_WriteSink, stream_};
  ASSERT_EQ(pdl_PutU16(&sink, 0x4142), 0);
  ASSERT_EQ(pdl_PutBytes(&sink, Bytes("xyz"), 3), 0);
  EXPECT_EQ(stream_->buffered, 5u) << "small operator writes are coalesced";
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_SHORT, 0, 4);
  EXPECT_EQ(out_Flush(stream_), -1);
  EXPECT_EQ(stream_->buffered, 0u);
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  // One byte more than the buffer holds, so the write cannot be absorbed and has to face the
  // channel.
  const std::string big = Pattern(OUT_BUFFER_BYTES + 1, 'p');
  EXPECT_EQ(pdl_PutBytes(&sink, Bytes(big), Len(big)), -1) << "the sink over a refusing stream fails";
}

// Unlike the spooler, a file can be tried again, so a refused file write asks the user. OK repeats
// the write and Cancel makes it fail. The stream is in mode 3 throughout, so the job must stay
// empty.
TEST_F(OutStreamTest, FileFailuresAskTheBoxOkRetriesCancelGivesUp) {
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  const std::u16string path = u"C:\\out\\capture.bin";
  ASSERT_EQ(out_AttachFile(stream_, path.c_str(), nullptr, UTIL_FILE_CREATE_ALWAYS), 0);
  // Collects what the file must hold at the end. The blocks given up with Cancel are left out of
  // it.
  std::string expected;

  // A direct write refused once, OK in the box: the same bytes are written again, whole.
  const std::string one = Pattern(3000, '1');
  // An injected fault hits one write and is then used up, so the retry after OK succeeds unless it
  // is armed again.
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  const int ok[] = {IDOK};
  plat_SetMessageBoxScript(ok, 1);
  EXPECT_EQ(out_Write(stream_, Len(one), Bytes(one)), 3000);
  expected += one;
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  std::u16string caption;
  EXPECT_EQ(BoxText(0, &caption), u"") << "failure text id 0: an empty text";
  EXPECT_EQ(caption, kCaption);

  // Refused, OK, refused again, Cancel: that write fails, and the box showed the saved-copy text.
  stream_->failureTextId = OUT_SAVED_COPY_TEXT_ID;
  // Resetting restarts the box index, so the two boxes of the next write are numbers 0 and 1.
  plat_ResetMessageBoxes();
  struct Script {
    int calls = 0;
  } script;
  plat_SetMessageBoxHandler(
      [](void* context, HWND, LPCWSTR, LPCWSTR, UINT) -> int {
        // The fault is armed again while the first box is open, so the retry after OK is refused
        // as well and a second box appears. A fixed list of answers could not do this, because the
        // fault must be set between the two writes.
        auto* s = static_cast<Script*>(context);
        if (++s->calls == 1) {
          plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
          return IDOK;
        }
        return IDCANCEL;
      },
      &script);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  const std::string two = Pattern(2500, '2');
  EXPECT_EQ(out_Write(stream_, Len(two), Bytes(two)), -1);
  EXPECT_EQ(script.calls, 2);
  EXPECT_EQ(BoxText(1), kSavedCopyText);
  // The handler holds a pointer to the local counter, so it is removed as soon as this part is
  // done.
  plat_SetMessageBoxHandler(nullptr, nullptr);

  // The next write is tried normally; nobody answers a box for a flush refused once: Cancel.
  ASSERT_EQ(out_Write(stream_, 5, Bytes("after")), 5);
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
  EXPECT_EQ(out_Flush(stream_), -1);
  EXPECT_EQ(stream_->buffered, 0u) << "the buffer is emptied regardless";

  // A flush cut short asks; OK writes the rest.
  ASSERT_EQ(out_Write(stream_, 9, Bytes("buffered!")), 9);
  // The file takes "buff" and refuses the rest. After OK only "ered!" may follow; repeating the
  // whole buffer would give "buffbuffered!".
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_SHORT, 0, 4);
  plat_SetMessageBoxScript(ok, 1);
  const DWORD boxes = plat_GetMessageBoxCount();
  EXPECT_EQ(out_Flush(stream_), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), boxes + 1);
  expected += "buffered!";

  // A direct write cut short is repeated with the rest until every byte is taken, without asking.
  const std::string three = Pattern(2100, '3');
  // 700 of 2100 bytes are taken at first and the stream goes on with the other 1400. The box count
  // stays the same, which is where a direct write differs from a flush.
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_SHORT, 0, 700);
  EXPECT_EQ(out_Write(stream_, Len(three), Bytes(three)), 2100);
  EXPECT_EQ(plat_GetMessageBoxCount(), boxes + 1);
  expected += three;

  // The file should now hold 3000 + 9 + 2100 = 5109 bytes; "after" and the block of 2500 were
  // given up. A null size pointer is accepted when the caller does not need the size.
  ASSERT_EQ(out_DetachFile(stream_, nullptr), 0);
  EXPECT_EQ(FileBytes(path), expected);
  EXPECT_EQ(JobBytes(engineJob_), "") << "mode 3 sends nothing to the spooler";
}

// In mode 4 the two targets fail independently. After the spooler has refused a block the stream
// still hands the file that block and what follows, although the calls answer -1.
TEST_F(OutStreamTest, SavedCopyTakesEveryByteAlsoWhenTheSpoolerRefuses) {
  const std::u16string path = u"C:\\out\\form.prn";
  EXPECT_EQ(out_BeginSavedCopy(stream_, path.c_str()), -1) << "only on an open channel";
  EXPECT_FALSE(FileExists(path)) << "nothing touched outside mode 1";

  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  {
    // Leaves old content in the file so that the final comparison shows the copy starting from an
    // empty file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "stale", 5, &done, nullptr));
    CloseHandle(h);
  }
  // Still buffered when the copy begins. It must be flushed in mode 1, so it appears in the job
  // and not in the file.
  ASSERT_EQ(out_Write(stream_, 4, Bytes("pre:")), 4);
  ASSERT_EQ(out_BeginSavedCopy(stream_, path.c_str()), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL_AND_FILE);
  EXPECT_EQ(out_BeginSavedCopy(stream_, path.c_str()), -1) << "not again in mode 4";

  ASSERT_EQ(out_Write(stream_, 3, Bytes("abc")), 3);
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, 1, ERROR_DISK_FULL);  // the flush of "abc" goes through
  const std::string block = Pattern(2600, 'S');
  EXPECT_EQ(out_Write(stream_, Len(block), Bytes(block)), -1) << "the spooler refused the direct write";
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  ASSERT_EQ(out_Write(stream_, 4, Bytes("tail")), 4);
  // The result is -1 for the spooler's sake, but the copy ends completely: the tail is in the
  // file, the file is closed and the mode is back to the channel. A caller need not end it again
  // after this failure.
  EXPECT_EQ(out_EndSavedCopy(stream_), -1) << "the tail cannot follow the lost block into the job";
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL);
  EXPECT_EQ(stream_->outputFile, INVALID_HANDLE_VALUE);
  ASSERT_EQ(out_Write(stream_, 5, Bytes(":post")), 5);
  EXPECT_EQ(out_CloseChannel(stream_), -1);

  EXPECT_EQ(FileBytes(path), "abc" + block + "tail") << "created afresh; the file got the refused block";
  EXPECT_EQ(JobBytes(engineJob_), "pre:abc") << "nothing after the hole reaches the job";
}

// A diversion is laid over the current mode and puts that mode and its file back when it ends.
// Neither the job nor the saved copy sees the diverted bytes.
TEST_F(OutStreamTest, DiversionTakesThePageAndGivesTheSavedCopyBack) {
  const std::u16string saved = u"C:\\out\\saved.prn";
  const std::u16string page = u"C:\\out\\page.bin";
  EXPECT_EQ(out_BeginDiversion(stream_, page.c_str()), -1) << "a closed stream has nothing to divert";
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  EXPECT_EQ(out_EndDiversion(stream_), -1) << "no diversion to end";
  ASSERT_EQ(out_BeginSavedCopy(stream_, saved.c_str()), 0);
  // Kept so the test can tell that the same open file comes back. A file opened afresh would
  // truncate or misplace the copy.
  const HANDLE savedHandle = stream_->outputFile;

  ASSERT_EQ(out_Write(stream_, 2, Bytes("A1")), 2);
  // "A1" is still buffered here and must go to the job and the saved copy before the switch, or it
  // would end up in the page file.
  ASSERT_EQ(out_BeginDiversion(stream_, page.c_str()), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_DIVERTED);
  EXPECT_EQ(out_BeginDiversion(stream_, page.c_str()), -1) << "no diversion inside a diversion";
  ASSERT_EQ(out_Write(stream_, 2, Bytes("B2")), 2);
  const std::string large = Pattern(2500, 'L');
  // 2 bytes are buffered and 2046 free, so the 2500 do not fit. The buffer and the block both go
  // out while the stream is diverted, in that order.
  ASSERT_EQ(out_Write(stream_, Len(large), Bytes(large)), 2500);
  ASSERT_EQ(out_EndDiversion(stream_), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_CHANNEL_AND_FILE);
  EXPECT_EQ(stream_->outputFile, savedHandle);
  EXPECT_EQ(FileBytes(page), "B2" + large);
  EXPECT_TRUE(DeleteFileW(page.c_str())) << "the diverted file is closed";

  ASSERT_EQ(out_Write(stream_, 2, Bytes("C3")), 2);
  ASSERT_EQ(out_EndSavedCopy(stream_), 0);
  EXPECT_EQ(FileBytes(saved), "A1C3");
  ASSERT_EQ(out_CloseChannel(stream_), 0);
  EXPECT_EQ(JobBytes(engineJob_), "A1C3");
}

// The close unwinds from the top: the diversion, then the file mode, then the channel. Each level
// holds unflushed bytes that belong to its own file, so in another order "page" could end up in
// the saved copy.
TEST_F(OutStreamTest, ClosingTheChannelEndsFileModesFirst) {
  struct Case {
    const char* name;
    bool savedCopy;  // else a plain attachment (mode 3)
    bool divert;     // a diversion on top when the channel closes
  };
  const Case cases[] = {
      {"attached file", false, false},
      {"saved copy", true, false},
      {"diversion over a saved copy", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = u"C:\\out\\closing.bin";
    const std::u16string page = u"C:\\out\\closing-page.bin";
    ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
    if (c.savedCopy) {
      ASSERT_EQ(out_BeginSavedCopy(stream_, file.c_str()), 0);
    } else {
      ASSERT_EQ(out_AttachFile(stream_, file.c_str(), nullptr, UTIL_FILE_CREATE_ALWAYS), 0);
    }
    ASSERT_EQ(out_Write(stream_, 4, Bytes("last")), 4);
    if (c.divert) {
      ASSERT_EQ(out_BeginDiversion(stream_, page.c_str()), 0);
      // Four bytes stay in the buffer, so the close has to deliver them to the page file before it
      // brings the saved copy back.
      ASSERT_EQ(out_Write(stream_, 4, Bytes("page")), 4);
    }
    EXPECT_EQ(out_CloseChannel(stream_), 0);
    EXPECT_EQ(stream_->mode, OUT_MODE_CLOSED);
    EXPECT_EQ(out_HasChannel(stream_), 0);
    EXPECT_EQ(stream_->outputFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileBytes(file), "last");
    // The delete proves the handle is closed and also clears the name for the next row.
    EXPECT_TRUE(DeleteFileW(file.c_str())) << "no file left open";
    if (c.divert) {
      EXPECT_EQ(FileBytes(page), "page");
      EXPECT_TRUE(DeleteFileW(page.c_str()));
    }
    ASSERT_TRUE(EndDocPrinter(engine_)) << "the engine's job is still the engine's to end";
    StartEngineJob();
  }
}

// An own channel has its own handle and job, so the stream must flush, end the job and close the
// handle. The engine's channel is borrowed, and there the job and the handle stay with the engine.
TEST_F(OutStreamTest, OwnRawChannelIsEndedAndClosedOnEveryWayOut) {
  struct Case {
    const char* name;
    int way;  // 0 out_CloseChannel (abort), 1 out_CloseOwnChannel, 2 destroying the stream
  };
  const Case cases[] = {{"abort closes by kind", 0}, {"recipient close", 1}, {"destroy", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A different name per row lets FindJob tell the jobs apart, as jobs already printed can still
    // be found.
    const std::u16string document = u"recipient " + std::u16string(1, static_cast<char16_t>(u'0' + c.way));
    ASSERT_EQ(out_OpenOwnChannel(stream_, engine_, document.c_str()), 0);
    EXPECT_EQ(stream_->channelKind, OUT_CHANNEL_OWN);
    // The id is taken while the job is open, because the bytes are read through it after the
    // close.
    const auto [job, status] = FindJob(document);
    ASSERT_NE(job, 0u) << "a spool job of its own";
    EXPECT_NE(job, engineJob_);
    EXPECT_NE(status & JOB_STATUS_SPOOLING, 0u);
    // Seven bytes remain buffered, so each way out must flush before it ends the job or the job
    // would be empty.
    ASSERT_EQ(out_Write(stream_, 7, Bytes("own job")), 7);
    if (c.way == 0) {
      EXPECT_EQ(out_CloseChannel(stream_), 0);
    } else if (c.way == 1) {
      EXPECT_EQ(out_CloseOwnChannel(stream_), 0);
    } else {
      EXPECT_EQ(out_DestroyStream(stream_), 0);
      // The next test steps and TearDown need a live stream, so the destroyed one is replaced at
      // once.
      stream_ = out_CreateStream(module_);
      ASSERT_NE(stream_, nullptr);
    }
    EXPECT_EQ(FindJob(document).second, JOB_STATUS_PRINTED) << "its job was ended";
    EXPECT_EQ(JobBytes(job), "own job");
    EXPECT_EQ(out_HasChannel(stream_), 0);
  }
  EXPECT_EQ(FindJob(kEngineDocument).second & JOB_STATUS_SPOOLING, JOB_STATUS_SPOOLING)
      << "the engine's job was never touched";

  // The engine's handle is never closed as an own channel.
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  // Refused because of the channel's kind, and nothing is released: the channel is still open and
  // the normal close works afterwards.
  EXPECT_EQ(out_CloseOwnChannel(stream_), -1);
  EXPECT_EQ(out_HasChannel(stream_), 1);
  EXPECT_EQ(out_CloseChannel(stream_), 0);
  EXPECT_TRUE(EndDocPrinter(engine_));
  StartEngineJob();
}

TEST_F(OutStreamTest, AnOwnChannelThatFailsToEndIsStillForgotten) {
  ASSERT_EQ(out_OpenOwnChannel(stream_, engine_, u"half closed"), 0);
  // The job is ended behind the stream's back: its own EndPagePrinter and EndDocPrinter then fail, but
  // ClosePrinter has had the handle, so the stream must not keep it.
  ASSERT_TRUE(EndDocPrinter(stream_->channel));
  EXPECT_EQ(out_CloseOwnChannel(stream_), -1);
  // A pointer left here would let a later close or the destroy hand the same handle to
  // ClosePrinter again.
  EXPECT_EQ(stream_->channel, nullptr);
  EXPECT_EQ(stream_->mode, OUT_MODE_CLOSED);
  EXPECT_EQ(out_CloseOwnChannel(stream_), -1) << "nothing left to close";
  EXPECT_EQ(FindJob(u"half closed").second, JOB_STATUS_PRINTED);
  EXPECT_EQ(out_OpenOwnChannel(stream_, nullptr, u"none"), -1);
  EXPECT_EQ(stream_->mode, OUT_MODE_CLOSED);
}

// Mode 2 sends the bytes to a work file instead of the job. "job" is still buffered at the switch
// and must be flushed to the spooler first.
TEST_F(OutStreamTest, PageStoreTakesTheBytesOfMode2AndGoesWithTheStream) {
  ASSERT_EQ(out_OpenEngineChannel(stream_, engine_), 0);
  ASSERT_EQ(out_Write(stream_, 3, Bytes("job")), 3);
  ASSERT_EQ(out_SetMode(stream_, OUT_MODE_PAGE_STORE), 0);
  // Accepted because it fits the buffer, even though there is no file yet. The flush that follows
  // fails and discards it, so "lost" is missing from the expected content.
  EXPECT_EQ(out_Write(stream_, 4, Bytes("lost")), 4);
  EXPECT_EQ(out_Flush(stream_), -1) << "no page-store file yet";
  ASSERT_EQ(out_CreateWorkFile(&stream_->pageStore), 0);
  // Copied because the name lives inside the stream, which is destroyed before the last check.
  const std::u16string store(stream_->pageStore.name);
  ASSERT_EQ(out_Write(stream_, 5, Bytes("group")), 5);
  const std::string large = Pattern(3000, 'G');
  ASSERT_EQ(out_Write(stream_, Len(large), Bytes(large)), 3000);
  // A read moves the file's position; the next delivery still goes at the end, the buffer first.
  const std::string fill = Pattern(2040, 'f');
  const std::string tail = Pattern(20, 't');
  ASSERT_EQ(out_Write(stream_, Len(fill), Bytes(fill)), 2040);
  char head[5] = {};
  // After this seek and the read of 5 bytes the file position is 5. A delivery that trusted the
  // position would overwrite the large block instead of appending.
  ASSERT_EQ(out_SeekWorkFile(&stream_->pageStore, 0), 0);
  ASSERT_EQ(out_ReadWorkFile(&stream_->pageStore, head, 5), 5);
  // 2040 bytes are buffered and 8 are free, so these 20 do not fit and the buffer goes out ahead
  // of them.
  ASSERT_EQ(out_Write(stream_, Len(tail), Bytes(tail)), 20);
  EXPECT_EQ(stream_->buffered, 0u) << "the buffer went out with the write that did not fit";
  ASSERT_EQ(out_Write(stream_, 3, Bytes("end")), 3);
  // Leaving mode 2 flushes "end" into the work file, which then holds 5 + 3000 + 2040 + 20 + 3 =
  // 5068 bytes.
  ASSERT_EQ(out_SetMode(stream_, OUT_MODE_CHANNEL), 0);
  const std::string expected = "group" + large + fill + tail + "end";
  EXPECT_EQ(out_GetWorkFileSize(&stream_->pageStore), static_cast<LONGLONG>(expected.size()));
  std::string stored(expected.size(), '\0');
  ASSERT_EQ(out_SeekWorkFile(&stream_->pageStore, 0), 0);
  ASSERT_EQ(out_ReadWorkFile(&stream_->pageStore, stored.data(), Len(stored)), static_cast<int>(stored.size()));
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(JobBytes(engineJob_), "job");

  // Destroying the stream of an aborted job takes the open page store with it.
  ASSERT_EQ(out_DestroyStream(stream_), 0);
  stream_ = nullptr;
  EXPECT_FALSE(FileExists(store));
}

// ---- Job level -------------------------------------------------------------------------------------------------

class JobOutputTest : public OutStreamTest {
 protected:
  // The job functions create their own stream in pdev_->output; the fixture's stream_ stays closed
  // beside it. Both borrow the same engine handle.
  void SetUp() override {
    OutStreamTest::SetUp();
    pdev_ = std::make_unique<RenderPdev>();
    pdev_->channel.printer = engine_;
  }
  // The job's output goes before the base class closes the printer handle it writes to. Both calls
  // are also made after tests that have already released these parts.
  void TearDown() override {
    (void)job_FreeCaptureFile(pdev_.get());
    (void)job_DestroyOutput(pdev_.get());
    OutStreamTest::TearDown();
  }
  std::unique_ptr<RenderPdev> pdev_;
};

TEST_F(JobOutputTest, OpenRemovesLeftoversAndWritesOnlyOncePagesStarted) {
  // A work file an earlier job left behind, recorded in the registry.
  WCHAR leftover[UTIL_TEMP_PATH_CHARS];
  ASSERT_NE(util_MakeTempFileName(leftover), 0);
  ASSERT_EQ(out_RegisterTempFile(leftover), 0);

  pdev_->job.pageStore = 0x8001;
  // Gives the census non-zero values, so the zeros checked after the open are known to be its
  // work.
  ASSERT_EQ(clr_ResetColourCensus(&pdev_->job.census, 1, 5, kCensusEveryColour), 0);
  ASSERT_EQ(job_CreateOutput(pdev_.get()), 0);
  ASSERT_NE(pdev_->output, nullptr);
  EXPECT_EQ(pdev_->output->mode, OUT_MODE_CLOSED);
  // Set again after the stream was created, so the zero below can only come from the open.
  pdev_->job.pageStore = 0x8001;
  ASSERT_EQ(job_OpenOutput(pdev_.get()), 0);
  EXPECT_EQ(pdev_->job.pageStore, 0);
  EXPECT_EQ(pdev_->job.census.collect, 0);
  EXPECT_EQ(pdev_->job.census.limit, 0);
  EXPECT_EQ(pdev_->job.census.mode, 0);
  EXPECT_EQ(pdev_->output->channel, engine_);
  EXPECT_FALSE(FileExists(leftover)) << "the clean-up ran at open";

  EXPECT_EQ(job_WriteBytes(pdev_.get(), 3, Bytes("abc")), -1) << "pages have not started";
  pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED;
  // Success is 0 here and not the number of bytes, unlike out_Write.
  EXPECT_EQ(job_WriteBytes(pdev_.get(), 3, Bytes("abc")), 0);
  EXPECT_EQ(job_CloseOutput(pdev_.get()), 0);
  EXPECT_EQ(job_CloseOutput(pdev_.get()), 0) << "closing twice is harmless";
  EXPECT_EQ(JobBytes(engineJob_), "abc");
  EXPECT_EQ(job_WriteBytes(pdev_.get(), 3, Bytes("abc")), -1) << "closed";

  EXPECT_EQ(job_DestroyOutput(pdev_.get()), 0);
  EXPECT_EQ(pdev_->output, nullptr);
  EXPECT_EQ(job_OpenOutput(pdev_.get()), -1) << "no stream";
}

// The first recipient uses the engine's own job, and closing its channel delivers the bytes
// without ending that job. Later recipients get a job of their own on the same output.
TEST_F(JobOutputTest, RecipientChannelsAreJobsOfTheirOwnAndAbortEndsThem) {
  ASSERT_EQ(job_CreateOutput(pdev_.get()), 0);
  ASSERT_EQ(job_OpenOutput(pdev_.get()), 0);
  pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED;
  ASSERT_EQ(job_WriteBytes(pdev_.get(), 6, Bytes("first:")), 0);
  ASSERT_EQ(job_CloseRecipientChannel(pdev_.get()), 0);
  EXPECT_EQ(JobBytes(engineJob_), "first:");

  // Each later recipient is a spool job of its own, ended by the recipient close or, when the job aborts with
  // its channel open, by the output's close instead of only letting the handle go.
  struct Case {
    const char16_t* document;
    const char* bytes;
    int (*close)(RenderPdev*);
  };
  // The second row closes the whole output while a recipient's channel is open, as an abort does.
  // Its job must still be ended and hold its bytes.
  const Case cases[] = {{u"fax doc 2", "second:", job_CloseRecipientChannel}, {u"fax doc 3", "third:", job_CloseOutput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_EQ(job_OpenRecipientChannel(pdev_.get(), c.document), 0);
    ASSERT_EQ(job_WriteBytes(pdev_.get(), static_cast<DWORD>(std::strlen(c.bytes)), Bytes(c.bytes)), 0);
    EXPECT_EQ(c.close(pdev_.get()), 0);
    const auto [job, status] = FindJob(c.document);
    EXPECT_EQ(status, JOB_STATUS_PRINTED);
    EXPECT_EQ(JobBytes(job), c.bytes);
  }
  EXPECT_EQ(FindJob(kEngineDocument).second & JOB_STATUS_SPOOLING, JOB_STATUS_SPOOLING);
}

// The capture puts the output into mode 3 on a new temporary file. Ending it brings back the
// channel and leaves the file to be read, until job_FreeCaptureFile deletes it and clears the
// capture's fields.
TEST_F(JobOutputTest, CaptureFileIsATemporaryFileDeletedOrLeftToTheNextJob) {
  ASSERT_EQ(job_CreateOutput(pdev_.get()), 0);
  ASSERT_EQ(job_OpenOutput(pdev_.get()), 0);
  ASSERT_EQ(job_BeginCapture(pdev_.get()), 0);
  ASSERT_NE(pdev_->capture.name, nullptr);
  // A copy, because freeing the capture sets the name to null and the test still has to look for
  // the file.
  const std::u16string name(pdev_->capture.name);
  // rfind with position 0 can match only at the very start, so this is a test for the prefix.
  EXPECT_EQ(name.rfind(std::u16string(kTempFolder) + u"QVP", 0), 0u);
  EXPECT_EQ(pdev_->output->mode, OUT_MODE_FILE);
  pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED;
  ASSERT_EQ(job_WriteBytes(pdev_.get(), 8, Bytes("captured")), 0);
  ASSERT_EQ(job_EndCapture(pdev_.get()), 0);
  EXPECT_EQ(pdev_->output->mode, OUT_MODE_CHANNEL);
  EXPECT_EQ(FileBytes(name), "captured");
  EXPECT_EQ(JobBytes(engineJob_), "");
  // Non-zero values make it visible that freeing the file resets these fields too.
  pdev_->capture.state[5] = 7;
  pdev_->capture.word = 3;
  EXPECT_EQ(job_FreeCaptureFile(pdev_.get()), 0);
  EXPECT_FALSE(FileExists(name));
  EXPECT_EQ(pdev_->capture.name, nullptr);
  EXPECT_EQ(pdev_->capture.state[5], 0);
  EXPECT_EQ(pdev_->capture.word, 0u);

  // A capture file held by someone else cannot go now: it is recorded, and the next job's open removes it.
  ASSERT_EQ(job_BeginCapture(pdev_.get()), 0);
  const std::u16string held(pdev_->capture.name);
  ASSERT_EQ(job_EndCapture(pdev_.get()), 0);
  // Opened without sharing, so the delete must fail while this handle exists.
  HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Still 0, although the file is there: putting the delete off counts as success.
  EXPECT_EQ(job_FreeCaptureFile(pdev_.get()), 0);
  EXPECT_TRUE(FileExists(held));
  // The holder lets go before the output is opened again, because the clean-up in that open can
  // delete the file only then.
  CloseHandle(holder);
  ASSERT_EQ(job_CloseOutput(pdev_.get()), 0);
  ASSERT_EQ(job_OpenOutput(pdev_.get()), 0);
  EXPECT_FALSE(FileExists(held));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
