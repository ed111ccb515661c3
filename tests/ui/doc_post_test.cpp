// The hand-over after the start of a document, on a printer of the sample model drawn by the recording
// stand-in driver: the batch in order with its bytes, refusals that still close the batch, the per-copy and
// per-recipient header tables, the shared-printer confirmation, and the fax job file and its reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "joboutput/fax_send_list.h"
#include "settings/process_services.h"
#include "settings/settings_records.h"
#include "tests/render/sample_renderer.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/standin_printer.h"
#include "ui/core/doc_post.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/fax_job_file.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/user.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::At;
using uitest::Narrow;
using uitest::SetSetting;

using Escapes = std::vector<std::string>;

class DocPost : public uitest::StandinPrinterTest {
 protected:
  // The renderer's settings for the next document: the defaults with the given settings changed.
  void ScriptSettings(std::initializer_list<std::pair<WORD, LONG>> changes)
  {
    // A copy is changed, so settings_ stays the default for the next case of a loop. Rescript()
    // goes before script_ because it drops the answers given earlier, such as the refusal of the
    // case before.
    std::vector<BYTE> settings = settings_;
    for (const auto& [id, value] : changes) SetSetting(settings.data(), id, value);
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
  }
  void ScriptFaxJob()
  {
    // The answer 1 makes the document a fax job. Call this after Rescript(), which would discard
    // it, and before STARTDOC.
    const DWORD one = 1;
    script_(DRVESC_QUERY_FAX_MODEL, 1, &one, sizeof one);
  }
  // STARTDOC, then (with a fresh log) STARTDOCPOST of this module; STARTDOC must go on.
  int StartDocument(const char16_t* name = u"Hand-over")
  {
    // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns an int. The log is cleared between the events since STARTDOC sends some of the same
    // escapes, for instance the settings, and Calls() would mix the two.
    DOCINFOW doc{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    EXPECT_EQ(StartDocEvent(&doc), 1);
    clearLog_();
    return DrvDocumentEvent(printer_, dc_, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
  }
  // The table sent with DRVESC_SET_JOB_HEADERS: its count, slot size and header texts (empty when none came).
  struct Table {
    DWORD count = 0;
    DWORD slot = 0;
    std::vector<std::string> headers;
  };
  // Layout as checked here: a head of four DWORDs (count, slot size, offset of the slots, offset
  // of what follows them), then the slots, then four more bytes for each header. With 3 headers in
  // slots of 100 bytes the slots start at 16 and end at 316, and the whole table has (100 + 4) * 3
  // + 16 = 328 bytes.
  Table SentTable()
  {
    const std::vector<BYTE> bytes = Sent(DRVESC_SET_JOB_HEADERS);
    Table table;
    if (bytes.size() < DOC_HEADER_TABLE_HEAD) return table;
    table.count = At<DWORD>(bytes.data(), 0);
    table.slot = At<DWORD>(bytes.data(), 4);
    EXPECT_EQ(At<DWORD>(bytes.data(), 8), 16u);
    EXPECT_EQ(At<DWORD>(bytes.data(), 12), 16 + table.slot * table.count);
    EXPECT_EQ(bytes.size(), (table.slot + 4) * table.count + 16);
    // The size is tested again in the loop condition since a failed EXPECT above does not stop the
    // method, and a table of the wrong size would lead the slot pointer past the end of the bytes.
    for (DWORD n = 0; n < table.count && bytes.size() == (table.slot + 4) * table.count + 16; ++n) {
      const BYTE* slot = bytes.data() + 16 + n * table.slot;
      const DWORD length = At<DWORD>(slot, 0);
      // A slot opens with the DWORD length of its text, which leaves slot - 4 bytes for the text.
      // An overlong length is reported and then cut, so the string stays within its own slot.
      EXPECT_LE(length, table.slot - 4) << "header " << n << " runs into the next slot";
      table.headers.emplace_back(reinterpret_cast<const char*>(slot + 4), std::min(length, table.slot - 4));
    }
    return table;
  }
};

constexpr WORD kIdCopies = DOC_SETTING_COPIES;
constexpr WORD kIdHeaders = DOC_SETTING_JOB_HEADERS;
constexpr LONG kJobTypeFax = 5;  // setting 334: the header carries the destination lines

// ---- The batch -------------------------------------------------------------------------------------------------

const Escapes kBatch = {
    "DrvEscape 502a in 0 out 4",     // the renderer's job state
    "DrvEscape 5002 in 0 out 5848",  // its settings after its start of document
    "DrvEscape 5021 in 2 out 0",     // the batch opens
    "DrvEscape 5100 in 2 out 0",     // the country class
    "DrvEscape 5023 in 522 out 0",   // the document name
    "DrvEscape 5005 in 5848 out 0",  // the settings
    "DrvEscape 500b in 5440 out 0",  // the printer data
    "DrvEscape 5007 in 768 out 0",   // the annotation
    "DrvEscape 5029 in 12 out 0",    // the application-escape state
    "DrvEscape 502c in 2112 out 0",  // the job identity
    "DrvEscape 5021 in 2 out 0",     // the batch closes
};

// With setting 1333 off the hand-over is the eleven escapes of kBatch, the queries for job state
// and settings ahead of the opening lock. The sent blocks are then compared with the state, which
// has to hold the same bytes the renderer got.
TEST_F(DocPost, TheBatchReachesTheRendererInOrderWithItsBytes)
{
  ScriptSettings({{kIdHeaders, 0}});
  ASSERT_EQ(StartDocument(u"Quarterly report"), 1);
  EXPECT_EQ(Calls(), kBatch);
  DocumentJobState* state = State();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Sent(DRVESC_SETTINGS_LOCK), (std::vector<BYTE>{1, 0})) << "the last lock closes the batch";
  const std::vector<BYTE> region = Sent(DRVESC_SET_COUNTRY_CLASS);
  ASSERT_EQ(region.size(), 2u);
  EXPECT_EQ(At<WORD>(region.data(), 0), sys_GetPaperRegion(1));
  const std::vector<BYTE> name = Sent(DRVESC_SET_DOCUMENT_NAME);
  // 522 bytes are 261 WCHARs, room for a name of 260 characters and its terminator; the block has
  // this size for a short name too.
  ASSERT_EQ(name.size(), 522u);
  EXPECT_EQ(Narrow(reinterpret_cast<const WCHAR*>(name.data())), "Quarterly report");
  // The size is compared first because std::equal walks the length of `sent` and would read beyond
  // `kept` if more had been sent than the state holds.
  auto same = [](const std::vector<BYTE>& sent, const BYTE* kept, size_t size) {
    return sent.size() == size && std::equal(sent.begin(), sent.end(), kept);
  };
  EXPECT_TRUE(same(Sent(DRVESC_SET_SETTINGS), state->settings, kSettingsRecordSize));
  EXPECT_TRUE(same(Sent(DRVESC_SET_PRINTER_DATA), state->printerData, kPrinterDataSize));
  EXPECT_TRUE(same(Sent(DRVESC_SET_ANNOTATION), state->annotation, DOC_ANNOTATION_BYTES));
  EXPECT_TRUE(same(Sent(DRVESC_SET_APP_ESC_STATE), state->appEscapeState, DOC_APP_ESC_STATE_BYTES));
  EXPECT_TRUE(same(Sent(DRVESC_SET_JOB_IDENTITY), state->jobIdentity, DOC_JOB_IDENTITY_BYTES));
  EXPECT_EQ(state->jobHeaders, nullptr);
  EXPECT_EQ(Sent(DRVESC_SET_JOB_HEADERS).size(), 0u) << "setting 1333 off: the renderer builds its own header";
}

// With setting 1333 on, a full batch is 13 escapes: the eleven of kBatch, the fax-model query and
// the header table. The count stays 13 when one of them is refused, so a refusal decides the
// result while the rest is still sent. A fax-model answer of 0 drops only the table, which leaves
// 12 escapes and a result of 1.
TEST_F(DocPost, ARefusedEscapeStillClosesTheBatchAndAnswersMinusOne)
{
  constexpr size_t kAnyCount = 0;
  struct Case {
    const char* name;
    ULONG code;
    LONG answer;
    int result;
    size_t calls;  // escapes of STARTDOCPOST; kAnyCount: not counted
  };
  const Case cases[] = {
      {"country class", DRVESC_SET_COUNTRY_CLASS, -1, -1, 13},
      {"settings", DRVESC_SET_SETTINGS, -1, -1, 13},
      {"job headers", DRVESC_SET_JOB_HEADERS, -1, -1, 13},
      {"job identity unknown", DRVESC_SET_JOB_IDENTITY, 0, -1, 13},
      {"the lock", DRVESC_SETTINGS_LOCK, -1, -1, 13},
      // Without the renderer's settings the state keeps those of the start of the document.
      {"settings not read: their answer is not used", DRVESC_GET_SETTINGS, -1, 1, kAnyCount},
      {"no fax-model answer: no table", DRVESC_QUERY_FAX_MODEL, 0, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case fresh answers, so that the refusal of the previous one is gone, and switches
    // the header table on to have its escape in the batch.
    ScriptSettings({{kIdHeaders, 1}});
    DOCINFOW doc{sizeof(DOCINFOW), u"refused", nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    // Refused only now: the start of the document uses some of these escapes too.
    script_(c.code, c.answer, nullptr, 0);
    clearLog_();
    EXPECT_EQ(DrvDocumentEvent(printer_, dc_, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), c.result);
    const Escapes calls = Calls();
    if (c.calls != kAnyCount) {
      EXPECT_EQ(calls.size(), c.calls);
    }
    ASSERT_FALSE(calls.empty());
    // The lock has to be the very last escape whichever one was refused, even when the refused one
    // is the lock itself.
    EXPECT_EQ(calls.back(), "DrvEscape 5021 in 2 out 0");
    EXPECT_EQ(Sent(DRVESC_SETTINGS_LOCK), (std::vector<BYTE>{1, 0}));
  }
}

// The printer has a state, but no document was started in it. The event then reports -1, while
// doc_SendJobData() called directly answers 1 because it has nothing to hand over; neither call
// sends an escape. A null DC and a handle without a state are failures.
TEST_F(DocPost, WithoutAStartedDocumentNothingIsSent)
{
  EXPECT_EQ(DrvDocumentEvent(printer_, dc_, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(doc_SendJobData(printer_, dc_), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(doc_SendJobData(reinterpret_cast<HANDLE>(0x5150), dc_), -1) << "a handle without a state";
}

// ---- Job headers -----------------------------------------------------------------------------------------------

TEST_F(DocPost, OneHeaderPerCopyInSlotsOfTheirOwn)
{
  // The number of headers follows the copies, with one as the least: 3 copies give 3, 0 copies
  // give 1. With setting 1333 off the copies do not matter and no table is made.
  struct Case {
    const char* name;
    LONG headers;
    LONG copies;
    DWORD slots;
  };
  const Case cases[] = {
      {"one copy", 1, 1, 1},
      {"three copies", 1, 3, 3},
      {"no copies still one header", 1, 0, 1},
      {"1333 off", 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptSettings({{kIdHeaders, c.headers}, {kIdCopies, c.copies}});
    ASSERT_EQ(StartDocument(), 1);
    const Table table = SentTable();
    EXPECT_EQ(table.count, c.slots);
    EXPECT_EQ(State()->jobHeaders != nullptr, c.slots != 0);
    if (c.slots == 0) continue;
    EXPECT_GT(table.slot, 4u);
    ASSERT_EQ(table.headers.size(), c.slots);
    for (const std::string& header : table.headers) {
      EXPECT_EQ(header.find("\x1B%-12345X"), 0u) << header.substr(0, 40);
      EXPECT_NE(header.find("@PJL"), std::string::npos);
    }
    // The table comes between the application-escape state and the job identity.
    const Escapes calls = Calls();
    // The log line is built from the table's own numbers, as the test does not fix the slot size.
    // Three slots of 100 bytes would be logged as "in 328".
    const auto at = std::find(calls.begin(), calls.end(), "DrvEscape 5025 in " +
                                                              std::to_string((table.slot + 4) * c.slots + 16) +
                                                              " out 0");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(*(at - 1), "DrvEscape 5029 in 12 out 0");
    EXPECT_EQ(*(at + 1), "DrvEscape 502c in 2112 out 0");
  }
}

// ---- The shared-printer confirmation ---------------------------------------------------------------------------

class SharedPrinter : public DocPost {
 protected:
  void SetUp() override
  {
    SetUpPrinter(PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK, u"\\\\OFFICE\\Mirel Sample Standin");
  }
};

// The box needs three things together: a shared network printer, setting 336 on, and a renderer
// job state of 1. The last two cases each take away one of the latter two; ALocalPrinterNeverAsks
// takes away the first.
TEST_F(SharedPrinter, AJobOnASharedNetworkPrinterIsConfirmedWhenAsked)
{
  WCHAR warning[300] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), DOC_IDS_SHARED_PRINTER, warning, 300), 0);
  struct Case {
    const char* name;
    LONG ask;          // setting 336
    DWORD jobState;    // the renderer's answer
    int answer;        // of the box; 0 when none is expected
    int result;
  };
  const Case cases[] = {
      {"OK prints", 1, 1, IDOK, 1},
      {"Cancel stops", 1, 1, IDCANCEL, -1},
      {"not asked for", 0, 1, 0, 1},
      {"the renderer's document already open", 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptSettings({{DOC_SETTING_SHARED_WARNING, c.ask}});
    script_(DRVESC_QUERY_JOB_STATE, 1, &c.jobState, sizeof c.jobState);
    plat_ResetMessageBoxes();
    // One answer is queued for the one box expected and none otherwise; the count checked below
    // then catches a box that came unasked.
    plat_SetMessageBoxScript(&c.answer, c.answer != 0 ? 1 : 0);
    EXPECT_EQ(StartDocument(), c.result);
    ASSERT_EQ(plat_GetMessageBoxCount(), c.answer != 0 ? 1u : 0u);
    EXPECT_EQ(State()->rendererJobState, c.jobState);
    // warningAsked records that the box was shown, not that it was accepted: it is 1 after Cancel
    // too.
    EXPECT_EQ(State()->warningAsked, c.answer != 0 ? 1u : 0u);
    const Escapes calls = Calls();
    if (c.answer != 0) {
      WCHAR caption[64] = {};
      WCHAR text[300] = {};
      UINT style = 0;
      ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, text, 300, &style, nullptr, nullptr));
      EXPECT_EQ(Narrow(text), Narrow(warning));
      std::vector<BYTE> settings = settings_;
      EXPECT_EQ(Narrow(caption), Narrow(ui_ReadTextSetting(settings.data(), DOC_SETTING_DEVICE_NAME, 32)));
      EXPECT_EQ(style, static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
    }
    if (c.result == 1) {
      // The accepted warning travels with the batch, before the job identity.
      const bool sent = std::find(calls.begin(), calls.end(), "DrvEscape 502b in 4 out 0") != calls.end();
      EXPECT_EQ(sent, c.answer != 0);
      if (sent) {
        EXPECT_EQ(Sent(DRVESC_SET_WARNING_ACCEPTED), (std::vector<BYTE>{1, 0, 0, 0}));
      }
    } else {
      // The question comes before the opening lock, so after Cancel there is no batch to close and
      // the job-state query is the only escape.
      EXPECT_EQ(calls, (Escapes{"DrvEscape 502a in 0 out 4"})) << "Cancel sends nothing more";
    }
  }
}

TEST_F(DocPost, ALocalPrinterNeverAsks)
{
  const DWORD open = 1;
  ScriptSettings({{DOC_SETTING_SHARED_WARNING, 1}});
  script_(DRVESC_QUERY_JOB_STATE, 1, &open, sizeof open);
  EXPECT_EQ(StartDocument(), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(Sent(DRVESC_SET_WARNING_ACCEPTED).size(), 0u);
}

// A failed query (-1) differs from the answer 0 in the test above, which lets the job go on: here
// the event gives up at its first escape, before the batch opens.
TEST_F(DocPost, ARendererThatCannotSayItsJobStateStopsTheJob)
{
  ScriptSettings({});
  script_(DRVESC_QUERY_JOB_STATE, -1, nullptr, 0);
  EXPECT_EQ(StartDocument(), -1);
  EXPECT_EQ(Calls(), (Escapes{"DrvEscape 502a in 0 out 4"}));
}

// ---- The fax job file ------------------------------------------------------------------------------------------

// A send list of `count` recipients with the numbers 0311110000 + n.
std::vector<BYTE> SendList(WORD count)
{
  // fjob_SendListBytes(n) is the size of a list with n recipients and therefore also the offset of
  // recipient n, counted from 0; the copy at the end of the loop uses it that way.
  std::vector<BYTE> bytes(fjob_SendListBytes(count));
  FaxListHeader header{};
  std::memcpy(header.tag, kFaxListTag, sizeof kFaxListTag);
  header.count = count;
  std::memcpy(bytes.data(), &header, sizeof header);
  for (WORD n = 0; n < count; ++n) {
    FaxRecipient r{};
    // One digit is appended, so the numbers have ten digits for counts up to 10; the tests use at
    // most 4. They differ in the last digit alone, so a search for one number in a header cannot
    // match another recipient.
    const std::string number = "031111000" + std::to_string(n);
    for (size_t i = 0; i < number.size(); ++i) r.number[i] = static_cast<WCHAR>(number[i]);
    const std::string name = "Recipient " + std::to_string(n);
    for (size_t i = 0; i < name.size(); ++i) r.name[i] = static_cast<WCHAR>(name[i]);
    std::memcpy(bytes.data() + fjob_SendListBytes(n), &r, sizeof r);
  }
  return bytes;
}

// Adds the temporary folder under two names: temp_ is the Windows path given to the code under
// test, hostTemp_ the host path that std::filesystem and the streams need. A file written through
// one is found through the other.
class FaxJobFile : public DocPost {
 protected:
  void SetUp() override
  {
    DocPost::SetUp();
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    char host[4096] = {};
    ASSERT_TRUE(plat_MapPath(temp, host, sizeof host));
    std::filesystem::create_directories(host);
    temp_ = temp;
    hostTemp_ = host;
  }
  // Writes the bytes into the temporary folder's file `name`; its Windows path.
  std::u16string Write(const std::u16string& name, const std::vector<BYTE>& bytes)
  {
    std::ofstream out(hostTemp_ + "/" + Narrow(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // GetTempPathW returns a path that ends with a backslash, so the file name can be appended
    // directly.
    return temp_ + name;
  }
  bool Exists(const std::u16string& name) const { return std::filesystem::exists(hostTemp_ + "/" + Narrow(name)); }

  std::u16string temp_;
  std::string hostTemp_;
};

// A file is taken only if its path, its size and its content are right. The refused cases keep the
// other properties good where they can: recipients.dat holds the bytes of a valid list, and
// QVF5.tmp has a proper name and size.
TEST_F(FaxJobFile, TheReaderTakesOnlyAWholeSendListOfOurOwn)
{
  const std::vector<BYTE> list = SendList(2);
  std::vector<BYTE> badTag = list;
  badTag[0] = 'X';
  std::vector<BYTE> shortCount = list;
  shortCount[16] = 3;  // three recipients counted, two there
  const std::u16string tooLarge = temp_ + u"QVF3.tmp";
  {
    // The stream is a temporary and closes at the end of its statement, so the bytes are written
    // before the file is stretched. The result begins as a valid list but is one byte longer than
    // a list of FAX_MAX_RECIPIENTS.
    std::ofstream(hostTemp_ + "/QVF3.tmp", std::ios::binary).write(reinterpret_cast<const char*>(list.data()),
                                                                  static_cast<std::streamsize>(list.size()));
    std::filesystem::resize_file(hostTemp_ + "/QVF3.tmp", fjob_SendListBytes(FAX_MAX_RECIPIENTS) + 1);
  }
  struct Case {
    const char* name;
    std::u16string path;
    int result;
  };
  const Case cases[] = {
      {"ours", Write(u"QVF1.tmp", list), FAXJOB_OK},
      {"missing", temp_ + u"QVF2.tmp", FAXJOB_MISSING},
      {"foreign", Write(u"recipients.dat", list), FAXJOB_NOT_OURS},
      {"ours in another folder", u"C:\\QVF1.tmp", FAXJOB_NOT_OURS},
      {"too large", tooLarge, FAXJOB_BAD_SIZE},
      {"shorter than a header", Write(u"QVF4.tmp", std::vector<BYTE>(list.begin(), list.begin() + 1441)),
       FAXJOB_BAD_SIZE},
      {"no send list", Write(u"QVF5.tmp", badTag), FAXJOB_NOT_A_LIST},
      {"a count beyond its bytes", Write(u"QVF6.tmp", shortCount), FAXJOB_NOT_A_LIST},
      {"no path", u"", FAXJOB_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start with values other than null and 0, so the checks show that a failing call
    // resets them itself.
    BYTE* bytes = reinterpret_cast<BYTE*>(1);
    DWORD size = 7;
    EXPECT_EQ(doc_LoadFaxJobFile(c.path.c_str(), &bytes, &size), c.result);
    if (c.result != FAXJOB_OK) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0u);
      continue;
    }
    ASSERT_EQ(size, list.size());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), bytes));
    // On success the bytes belong to the caller, who releases them with GlobalFree; a failing call
    // leaves nothing to release.
    GlobalFree(bytes);
  }
}

#if defined(MIREL_BUILD_FAX)
// The path in the settings leads STARTDOCPOST to the file, whose bytes go to the renderer
// unchanged, just before the job identity.
TEST_F(FaxJobFile, TheJobFileGoesToTheRendererAndIsDeletedWithTheJob)
{
  const std::vector<BYTE> list = SendList(2);
  const std::u16string ours = Write(u"QVF10.tmp", list);
  std::vector<BYTE> settings = settings_;
  SetSetting(settings.data(), DOC_SETTING_FAX_RECIPIENTS, 2);
  ASSERT_TRUE(ui_WriteTextSetting(settings.data(), SHEET_SETTING_FAX_JOB_FILE, ours));
  // Done by hand rather than through ScriptSettings(), which takes only numeric changes to
  // settings_ and would script a record without the path.
  Rescript();
  script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
  ScriptFaxJob();
  ASSERT_EQ(StartDocument(), 1);
  const std::vector<BYTE> sent = Sent(DRVESC_SET_FAX_LIST);
  EXPECT_EQ(sent, list);
  const Escapes calls = Calls();
  const auto at = std::find(calls.begin(), calls.end(), "DrvEscape 5024 in " + std::to_string(list.size()) + " out 0");
  ASSERT_NE(at, calls.end());
  EXPECT_EQ(*(at + 1), "DrvEscape 502c in 2112 out 0");
  EXPECT_EQ(Narrow(State()->jobFilePath), Narrow(ours));
  // The next document starts afresh: the job file goes with the last one's buffers.
  EXPECT_TRUE(Exists(u"QVF10.tmp"));
  ScriptSettings({});
  DOCINFOW doc{sizeof(DOCINFOW), u"next", nullptr, nullptr, 0};
  ASSERT_EQ(StartDocEvent(&doc), 1);
  EXPECT_FALSE(Exists(u"QVF10.tmp"));
}

// STARTDOC accepts both files, as it does not object to their content; they fail only when
// STARTDOCPOST loads them. The loading comes after the job-state query and before the opening
// lock, so the log shows a single escape.
TEST_F(FaxJobFile, AJobFileThatCannotBeReadFailsTheStart)
{
  struct Case {
    const char* name;
    std::u16string file;  // written before STARTDOC
    bool removed;         // gone again before STARTDOCPOST
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"deleted after the send sheet", u"QVF20.tmp", true, SendList(1)},
      {"no send list", u"QVF21.tmp", false, std::vector<BYTE>(2000, 0x41)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = Write(c.file, c.bytes);
    std::vector<BYTE> settings = settings_;
    ASSERT_TRUE(ui_WriteTextSetting(settings.data(), SHEET_SETTING_FAX_JOB_FILE, path));
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    ScriptFaxJob();
    DOCINFOW doc{sizeof(DOCINFOW), u"fax", nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    // Removed only now: a file already gone at STARTDOC would be handled there, by clearing the
    // path or showing the send sheet, and this step would not be reached.
    if (c.removed) std::filesystem::remove(hostTemp_ + "/" + Narrow(c.file));
    clearLog_();
    EXPECT_EQ(DrvDocumentEvent(printer_, dc_, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(Calls(), (Escapes{"DrvEscape 502a in 0 out 4"})) << "no batch";
    EXPECT_EQ(State()->jobFileBytes, nullptr);
    // The job file is the job's from its start: it goes with the job's state, read or not.
    EXPECT_EQ(Narrow(State()->jobFilePath), Narrow(path));
  }
}

// Setting 379 on gives one header that names all four recipients. With it off there is a header
// for each recipient, and setting 376 decides whether header n names recipient n alone or all
// four.
TEST_F(FaxJobFile, AHeaderPerRecipientWhenTheJobIsSentPerRecipient)
{
  const std::vector<BYTE> list = SendList(4);
  struct Case {
    const char* name;
    std::u16string file;
    LONG oneJob;        // 379
    LONG recipients;    // 380
    LONG cover;         // 376
    DWORD slots;
    bool perRecipient;  // header n names recipient n alone; else every header names all four
  };
  const Case cases[] = {
      {"per recipient with cover sheets", u"QVF30.tmp", 0, 4, 1, 4, true},
      {"four headers, sent once", u"QVF31.tmp", 0, 4, 0, 4, false},
      {"one job for all", u"QVF32.tmp", 1, 4, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own: the next document's start deletes the last one's.
    const std::u16string path = Write(c.file, list);
    std::vector<BYTE> settings = settings_;
    for (const auto& [id, value] : {std::pair<WORD, LONG>{kIdHeaders, 1}, {DOC_SETTING_FAX_ONE_JOB, c.oneJob},
                                     {DOC_SETTING_FAX_RECIPIENTS, c.recipients}, {DOC_SETTING_FAX_RESUBMIT, c.cover},
                                     {DOC_SETTING_FAX_NO_SHEET, 0}, {DOC_SETTING_JOB_TYPE, kJobTypeFax}}) {
      SetSetting(settings.data(), id, value);
    }
    ASSERT_TRUE(ui_WriteTextSetting(settings.data(), SHEET_SETTING_FAX_JOB_FILE, path));
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    ScriptFaxJob();
    ASSERT_EQ(StartDocument(), 1);
    const Table table = SentTable();
    ASSERT_EQ(table.count, c.slots);
    ASSERT_EQ(table.headers.size(), c.slots);
    for (DWORD n = 0; n < c.slots; ++n) {
      for (WORD r = 0; r < 4; ++r) {
        const bool named = table.headers[n].find("031111000" + std::to_string(r)) != std::string::npos;
        // In the per-recipient case header 2 must hold 0311110002 and none of the other three
        // numbers; otherwise the first term requires each number in each header.
        EXPECT_EQ(named, !c.perRecipient || r == n) << "header " << n << ", recipient " << r << "\n" << table.headers[n];
      }
    }
  }
}
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

#if !defined(MIREL_BUILD_FAX)
namespace { namespace MIREL_UNITY_ID {

// ---- The real renderer -------------------------------------------------------------------------------------

// The sample printer drawn by the graphics module, with the print module's document events: the whole batch
// must be taken. With setting 1333 on, the job's header is the one the user interface wrote: writing it clears
// the one-time comment (setting 329) in the settings handed over, so the comment is in the job only because the
// renderer printed the table's header rather than one of its own.
TEST(DocPostRenderer, TheRendererTakesTheBatchAndPrintsTheHeaderOfTheTable)
{
  uitest::SampleDriver sample;
  rendertest::InstallRenderer(sample);
  // A fatal failure inside InstallRenderer() ends only that function, so the test has to look for
  // it and stop itself.
  if (::testing::Test::HasFatalFailure()) return;
  // The one-time comment (setting 329) holds ANSI bytes; it is written while setting 1321 is off.
  const std::string comment = "once-only note";
  // Packs the ANSI bytes into WCHARs with at least one zero byte behind them. The 14 characters
  // give (14 + 2) / 2 = 8 WCHARs, so two zero bytes remain; 13 characters would give 7 WCHARs and
  // one zero byte.
  std::u16string packed((comment.size() + 2) / 2, 0);
  std::memcpy(packed.data(), comment.data(), comment.size());
  struct Case {
    const char* name;
    LONG headers;
    bool commentLeft;  // in the renderer's settings after the hand-over
  };
  const Case cases[] = {
      {"the renderer's own header", 0, true},
      {"the user interface's table", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    std::vector<BYTE> record(kSettingsRecordSize);
    // Starts from the renderer's own record and sends the changed one back below, so the other
    // settings stay as the renderer had them.
    ASSERT_GT(ExtEscape(dc, DRVESC_GET_SETTINGS, 0, nullptr, static_cast<int>(record.size()),
                        reinterpret_cast<char*>(record.data())),
              0);
    // Nothing that would drop setting 1333 at the start of the document.
    for (const auto& [id, value] : {std::pair<WORD, LONG>{334, 0}, {336, 0}, {kIdHeaders, c.headers}, {kIdCopies, 3},
                                      {DOC_SETTING_MONITOR_REQUEST, 0}}) {
      SetSetting(record.data(), id, value);
    }
    // The setter gets the address of a pointer to the text. The size counts bytes and includes the
    // string's terminator: (8 + 1) * 2 = 18.
    const WCHAR* packedText = packed.c_str();
    ASSERT_EQ(ddm_SetSettingById(329, record.data(), nullptr, DDM_WSTR,
                                 static_cast<LONG>((packed.size() + 1) * sizeof(WCHAR)), &packedText),
              DDM_OK);
    ASSERT_GT(ExtEscape(dc, DRVESC_SET_SETTINGS, static_cast<int>(record.size()),
                        reinterpret_cast<const char*>(record.data()), 0, nullptr),
              0);
    DOCINFOW doc{sizeof(DOCINFOW), u"hand-over", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0) << "a refused escape of the batch fails the start";
    // The settings are read back because the job file cannot tell the two cases apart: the comment
    // is printed in both, but only the table's way clears it here.
    ASSERT_GT(ExtEscape(dc, DRVESC_GET_SETTINGS, 0, nullptr, static_cast<int>(record.size()),
                        reinterpret_cast<char*>(record.data())),
              0);
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    ASSERT_EQ(ddm_GetSettingById(329, record.data(), nullptr, &type, &size, slot), DDM_OK);
    const BYTE* text = nullptr;  // ANSI bytes, at an odd offset of the record
    // The slot returns a pointer into `record`, not the text itself. It is copied out because a
    // byte array need not be aligned for a pointer.
    std::memcpy(&text, slot, sizeof text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0] != 0, c.commentLeft);
    EXPECT_GT(StartPage(dc), 0);
    (void)Rectangle(dc, 10, 10, 200, 200);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    char path[4096] = {};
    ASSERT_TRUE(plat_GetJobFilePath(static_cast<DWORD>(job), path, sizeof path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("\x1B%-12345X"), 0u);
    EXPECT_NE(bytes.find("@PJL SET QTY=3"), std::string::npos);
    EXPECT_NE(bytes.find("@PJL COMMENT " + comment), std::string::npos) << bytes.substr(0, 600);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
#endif
