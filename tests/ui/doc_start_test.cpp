// The start of a document on printer DCs of the sample model drawn by the recording stand-in driver, whose escape
// answers each test scripts: the escapes in order through StartDoc, refusals, the names of the job, the stored
// blocks a document-property path may bring, the secure-print passcode, the annotation texts and dates, and a
// stored job printed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/model_db.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/standin_printer.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "win/files.h"
#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/system.h"
#include "win/text.h"
#include "win/user.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SetSetting;
using uitest::SettingOf;

using uitest::kStandinPrinter;
using uitest::Narrow;

constexpr WORD kIdJobType = 334;
constexpr WORD kIdPasscodeMinimum = 4366;
// The extension block lies at the end of the settings record, so its last byte is also the
// record's last. A mark there tells whether the block sent is the stored one.
constexpr size_t kLastExtensionByte = kSettingsRecordSize - 1;
constexpr BYTE kMark = 0x5A;

using DocStart = uitest::StandinPrinterTest;

// ---- Through StartDoc ----------------------------------------------------------------------------------------

TEST_F(DocStart, StartDocAsksTheRendererInOrderBeforeItsStart)
{
  // The blob is fetched in two steps: the first escape has a 4-byte output for the size, the
  // second an output of exactly that size, here 6. This is why 502e appears twice below.
  const DWORD blobSize = 6;
  script_(DRVESC_GET_APP_BLOB, 1, &blobSize, sizeof blobSize);
  DOCINFOW doc{sizeof(DOCINFOW), u"order", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc_, &doc), 0);
  // The hand-over after the driver's start (STARTDOCPOST) has tests of its own.
  std::vector<std::string> calls = Calls();
  // The log is cut behind DrvStartDoc, which stays in so that its place after the escapes is
  // checked too.
  const auto start = std::find(calls.begin(), calls.end(), "DrvStartDoc");
  if (start != calls.end()) calls.erase(start + 1, calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{
                         "DrvEscape 5020 in 4 out 0",     // the user interface is present
                         "DrvEscape 5002 in 0 out 5848",  // the settings
                         "DrvEscape 5028 in 0 out 12",    // the application-escape state
                         "DrvEscape 502e in 2 out 4",     // the blob's size
                         "DrvEscape 502e in 2 out 6",     // the blob
                         "DrvEscape 5009 in 0 out 4",     // fax job
                         "DrvEscape 5005 in 5848 out 0",  // the settings back
                         "DrvStartDoc",
                     }));
  EXPECT_EQ(Sent(DRVESC_UI_PRESENT), (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Sent(DRVESC_GET_APP_BLOB), (std::vector<BYTE>{1, 0}));
  EXPECT_GT(EndDoc(dc_), 0);
}

// The steps before the driver's start are required, with the blob as the one exception. A fax
// query answered with 0 fails the start here, although the same answer after the start costs only
// the header table. settingsSent tells how far the start came, since sending the settings back is
// its last step.
TEST_F(DocStart, ARefusedStepFailsStartDoc)
{
  struct Case {
    const char* name;
    ULONG code;
    LONG answer;
    bool starts;
    bool settingsSent;
  };
  const Case cases[] = {
      {"not present", DRVESC_UI_PRESENT, -1, false, false},
      {"no settings", DRVESC_GET_SETTINGS, -1, false, false},
      {"no escape state", DRVESC_GET_APP_ESC_STATE, -1, false, false},
      {"unknown fax query", DRVESC_QUERY_FAX_MODEL, 0, false, false},
      {"settings refused", DRVESC_SET_SETTINGS, -1, false, true},
      {"no blob", DRVESC_GET_APP_BLOB, -1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescript();
    script_(c.code, c.answer, nullptr, 0);
    DOCINFOW doc{sizeof(DOCINFOW), u"refused", nullptr, nullptr, 0};
    const int job = StartDocW(dc_, &doc);
    EXPECT_EQ(job > 0, c.starts);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "DrvStartDoc") != calls.end(), c.starts);
    // Called without a buffer, input_ just gives the size of what the escape was sent with, and 0
    // if it did not come.
    EXPECT_EQ(input_(DRVESC_SET_SETTINGS, nullptr, 0) == kSettingsRecordSize, c.settingsSent);
    // A started job is ended here so that the next case can start one on the same DC.
    if (job > 0) {
      EXPECT_GT(EndDoc(dc_), 0);
    }
  }
}

// ---- The names of the job --------------------------------------------------------------------------------------

TEST_F(DocStart, TheJobIdentityHoldsTheFourNamesAtTheirOffsets)
{
  const std::u16string longName(300, u'n');
  struct Case {
    const char* name;
    LPCWSTR document;
    std::u16string expected;
  };
  const Case cases[] = {
      {"named", u"Quarterly report", u"Quarterly report"},
      {"without name", nullptr, u""},
      {"long name", longName.c_str(), longName.substr(0, 260)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescript();
    DOCINFOW doc{sizeof(DOCINFOW), c.document, nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    DocumentJobState* state = State();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Narrow(state->documentName), Narrow(c.expected));
    // The identity is one block with fixed offsets: the computer name at 0, the document at 522,
    // the user at 1076 and the printer at 1590, each a zero-terminated text.
    const BYTE* block = state->jobIdentity;
    auto text = [&](size_t offset) { return Narrow(reinterpret_cast<const WCHAR*>(block + offset)); };
    EXPECT_EQ(text(0), "OFFICE7");
    EXPECT_EQ(text(522), Narrow(c.expected));
    EXPECT_EQ(text(1076), "alice");
    EXPECT_EQ(text(1590), Narrow(kStandinPrinter));
    // The document field is zero beyond its name up to the user name.
    for (size_t at = 522 + 2 * c.expected.size(); at < 1076; ++at) ASSERT_EQ(block[at], 0) << at;
    EXPECT_EQ(Narrow(state->userName), "alice");
  }
  // Without a DOCINFO the names stay empty and the document still starts.
  Rescript();
  ASSERT_EQ(DrvDocumentEvent(printer_, dc_, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
  // Without a DOCINFO the whole block stays zero, the computer, user and printer names included,
  // although those do not come from the DOCINFO.
  const BYTE* block = State()->jobIdentity;
  EXPECT_TRUE(std::all_of(block, block + DOC_JOB_IDENTITY_BYTES, [](BYTE b) { return b == 0; }));
}

TEST_F(DocStart, AComputerNameThatCannotBeReadFailsTheStart)
{
  // The failure is switched off again right after the event so that it does not reach other tests.
  // The check in between is an EXPECT, because a failing ASSERT would leave the function with the
  // switch still on.
  plat_FailComputerName(TRUE);
  DOCINFOW doc{sizeof(DOCINFOW), u"no computer", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocEvent(&doc), -1);
  plat_FailComputerName(FALSE);
  // Nothing was sent with the escape, so the start stopped before handing the settings back.
  EXPECT_EQ(input_(DRVESC_SET_SETTINGS, nullptr, 0), 0u);
}

// ---- Stored blocks -------------------------------------------------------------------------------------------

TEST_F(DocStart, OnlyOurOwnDocumentPropertyFileGivesTheBlocks)
{
  // The same marked blocks are saved under two names, so the path alone decides whether they are
  // used. A path that is not ours is passed over rather than refused: the document starts in each
  // case, with blocks that lack the mark.
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  char hostTemp[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp, hostTemp, sizeof hostTemp));
  std::filesystem::create_directories(hostTemp);
  // Blocks marked in their last byte, saved in a file of ours and in one that is not.
  DriverContext* context = mdb_OpenDriverContext(printer_);
  ASSERT_NE(context, nullptr);
  std::vector<BYTE> extension(kExtensionBlockSize);
  ASSERT_EQ(dmx_BuildDefaultExtensionBlock(printer_, extension.data()), 1);
  extension.back() = kMark;
  const std::u16string ours = std::u16string(temp) + u"QVF1A2B.tmp";
  const std::u16string other = std::u16string(temp) + u"settings.dat";
  for (const std::u16string& file : {ours, other}) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_EQ(store_SaveDocPropBlocks(printer_, context, file.c_str(), SHEET_STORE_FILE, nullptr, 0,
                                      extension.data(), nullptr, 0, nullptr, 0),
              1);
  }
  (void)mdb_CloseDriverContext(context);

  struct Case {
    const char* name;
    std::u16string path;
    bool fromFile;
  };
  // The pipe path ends in the very name of our file, so its case shows that the name alone does
  // not bring in the stored blocks.
  const Case cases[] = {
      {"our file", ours, true},
      {"a pipe in upper case", u"\\\\.\\PIPE\\QVF1A2B.tmp", false},
      {"a file of someone else", other, false},
      {"none", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> settings = settings_;
    ASSERT_TRUE(ui_WriteTextSetting(settings.data(), SHEET_SETTING_DOCPROP_FILE, c.path));
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    DOCINFOW doc{sizeof(DOCINFOW), u"blocks", nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    const std::vector<BYTE> sent = Sent(DRVESC_SET_SETTINGS);
    ASSERT_EQ(sent.size(), kSettingsRecordSize);
    EXPECT_EQ(sent[kLastExtensionByte] == kMark, c.fromFile);
  }
}

// ---- Secure print ----------------------------------------------------------------------------------------------

TEST_F(DocStart, ABadPasscodeAsksWhetherToPrintNormally)
{
  // The job's passcode is empty, so the minimum length decides: 0 accepts it, 4 does not and
  // brings up the warning. OK turns the job type to normal and goes on; Cancel returns -1 and
  // leaves the type at secure.
  struct Case {
    const char* name;
    LONG minimum;      // of the passcode's length, kept with the printer; the job's passcode is empty
    int answer;        // of the warning; 0 when none is expected
    int result;
    LONG jobTypeSent;
  };
  const Case cases[] = {
      {"good passcode", 0, 0, 1, DOC_JOB_TYPE_SECURE},
      {"OK prints normally", 4, IDOK, 1, DOC_JOB_TYPE_NORMAL},
      {"Cancel stops", 4, IDCANCEL, -1, DOC_JOB_TYPE_SECURE},
  };
  WCHAR warning[512] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), DOC_IDS_PASSCODE_WARNING, warning, 512), 0);
  DriverContext* context = mdb_OpenDriverContext(printer_);
  ASSERT_NE(context, nullptr);
  {
    // The warning calls the job type by the name the job-type list gives it (the option's label, without the
    // description after it).
    const BYTE secure = DOC_JOB_TYPE_SECURE;
    WCHAR* option = nullptr;
    ASSERT_EQ(mdb_GetOptionName(context->model, context->linked, kIdJobType, &secure, &option), MDB_OK);
    // The text is copied first, because mdb_FreeBlock() releases what mdb_GetOptionName()
    // returned.
    std::u16string name = option;
    mdb_FreeBlock(option);
    // Cuts the label at its first carriage return. Without one, find() gives npos, the largest
    // size_t, and min() keeps the full length.
    name.resize(std::min(name.find(u'\r'), name.size()));
    ASSERT_FALSE(name.empty());
    EXPECT_NE(std::u16string(warning).find(u"この" + name + u"の暗証番号"), std::u16string::npos) << Narrow(warning);
  }
  std::vector<BYTE> printerData(kPrinterDataSize);
  std::vector<BYTE> settings = settings_;
  SetSetting(settings.data(), kIdJobType, DOC_JOB_TYPE_SECURE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store_LoadPrinterData(printer_, printerData.data(), context), 1);
    // The minimum is a setting of the printer data, hence the block as fourth argument. It is
    // loaded, changed and saved again so that the other values stay, and the save has to come
    // before STARTDOC, which goes by the stored minimum.
    SetSetting(settings.data(), kIdPasscodeMinimum, c.minimum, printerData.data());
    ASSERT_EQ(store_SavePrinterData(printer_, printerData.data(), context, TRUE), 1);
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    plat_ResetMessageBoxes();
    plat_SetMessageBoxScript(&c.answer, c.answer != 0 ? 1 : 0);
    DOCINFOW doc{sizeof(DOCINFOW), u"secure", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocEvent(&doc), c.result);
    ASSERT_EQ(plat_GetMessageBoxCount(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      WCHAR text[512] = {};
      UINT style = 0;
      ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 512, &style, nullptr, nullptr));
      EXPECT_EQ(Narrow(text), Narrow(warning));
      // Compared under a mask, so style bits other than these are left open.
      EXPECT_EQ(style & (MB_OKCANCEL | MB_ICONWARNING), MB_OKCANCEL | MB_ICONWARNING);
    }
    // The settings reach the renderer whatever the answer.
    const std::vector<BYTE> sent = Sent(DRVESC_SET_SETTINGS);
    ASSERT_EQ(sent.size(), kSettingsRecordSize);
    EXPECT_EQ(SettingOf(sent.data(), kIdJobType), c.jobTypeSent);
  }
  (void)mdb_CloseDriverContext(context);
}

// ---- Annotation ----------------------------------------------------------------------------------------------

TEST_F(DocStart, TheAnnotationTakesTheNamesAndTheDateInTheLocalesOrder)
{
  // 2026-03-04 05:06:07 UTC, local time the same.
  plat_SetClock(1772600767, 0);
  plat_SetTimeZoneOffset(0);
  // The three locales are English (United States), English (United Kingdom) and Japanese. On 4
  // March both numbers are below 13, so a swapped order would still look like a date; only the
  // comparison with the exact text tells them apart.
  struct Case {
    const char* name;
    LCID locale;
    const char* date;
  };
  const Case cases[] = {
      {"month first", 0x0409, "03/04/2026"},
      {"day first", 0x0809, "04/03/2026"},
      {"year first", 0x0411, "2026/03/04"},
  };
  std::vector<BYTE> settings = settings_;
  // The annotation switches have consecutive ids from the user to the time, so one loop can turn
  // them all on.
  for (WORD id = DOC_SETTING_ANNOTATE_USER; id <= DOC_SETTING_ANNOTATE_TIME; ++id) SetSetting(settings.data(), id, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat_SetUserLocale(c.locale));
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    DOCINFOW doc{sizeof(DOCINFOW), u"Minutes", nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    AnnotationInfo info{};
    // The state keeps the annotation as plain bytes; copying them gives a properly aligned
    // AnnotationInfo.
    std::memcpy(&info, State()->annotation, sizeof info);
    EXPECT_EQ(info.flag, 1u);
    EXPECT_EQ(Narrow(info.user), "alice");
    EXPECT_EQ(Narrow(info.identity), "alice\\OFFICE7");
    EXPECT_EQ(Narrow(info.document), "Minutes");
    EXPECT_EQ(Narrow(info.date), c.date);
    // The seconds are left out: 05:06:07 becomes 05:06.
    EXPECT_EQ(Narrow(info.time), "05:06");
  }
}

TEST_F(DocStart, TheAnnotationIsOnlyWhatTheSettingsSwitchOn)
{
  // The flag is 1 as soon as one switch is on, even if it is only the page counter (1299), which
  // fills none of the texts. The identity, date and time switches are off in each case, so those
  // three texts have to stay empty throughout.
  struct Case {
    const char* name;
    std::vector<WORD> on;
    DWORD flag;
    bool user;
    bool document;
  };
  const Case cases[] = {
      {"nothing", {}, 0, false, false},
      {"page counter only", {1299}, 1, false, false},
      {"user and document", {1296, 1298}, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> settings = settings_;
    for (WORD id = DOC_SETTING_ANNOTATE_USER; id <= DOC_SETTING_ANNOTATE_TIME; ++id) {
      SetSetting(settings.data(), id, std::find(c.on.begin(), c.on.end(), id) != c.on.end() ? 1 : 0);
    }
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    DOCINFOW doc{sizeof(DOCINFOW), u"Plan", nullptr, nullptr, 0};
    ASSERT_EQ(StartDocEvent(&doc), 1);
    AnnotationInfo info{};
    std::memcpy(&info, State()->annotation, sizeof info);
    EXPECT_EQ(info.flag, c.flag);
    EXPECT_EQ(info.user[0] != 0, c.user);
    EXPECT_EQ(info.document[0] != 0, c.document);
    EXPECT_EQ(info.identity[0], 0);
    EXPECT_EQ(info.date[0], 0);
    EXPECT_EQ(info.time[0], 0);
  }
}

// The limit counts bytes in the ANSI code page, not characters, and the result is the number of
// bytes used. In code page 932 the four kanji take two bytes each: a limit of 5 has room for two
// of them, so 4 bytes are reported and the fifth is left unused rather than half a character
// copied. A limit of 1024 is refused as a whole, with 0 and an empty text.
TEST(DocCopyTextLimited, CutsWholeCharactersToTheAnsiLimit)
{
  struct Case {
    const char* name;
    UINT codePage;
    std::u16string text;
    int limit;
    int bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"fits", 1252, u"alice", 63, 5, u"alice"},
      {"cut", 1252, u"alice\\OFFICE7", 8, 8, u"alice\\OF"},
      {"double-byte not split", 932, u"\u5C71\u7530\u592A\u90CE", 5, 4, u"\u5C71\u7530"},
      {"limit too large", 1252, u"alice", 1024, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_SetACP(c.codePage);
    // Has more room than the largest limit tried, 1024, so the refusal of that limit is not a
    // matter of this buffer's size.
    WCHAR out[1030] = {};
    EXPECT_EQ(doc_CopyTextLimited(c.text.c_str(), out, c.limit), c.bytes);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  // The cases change the code page, so 932 is set for the tests that follow.
  plat_SetACP(932);
}

// ---- A stored job printed again --------------------------------------------------------------------------------

TEST_F(DocStart, AStoredJobFileIsPrintedAgainOnTheJobsPrinter)
{
  // doc_ResubmitStoredJob() is called directly here, without a STARTDOC. No stored file is a
  // success without a new job; a named file that is gone is a failure, also without a new job.
  // Only the file that exists is spooled.
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::u16string path = std::u16string(temp) + u"stored.prn";
  const std::string uel = "\x1b%-12345X";
  const std::string payload = "PAYLOAD-OF-THE-STORED-JOB";
  // A small complete PJL job with the payload between the ENTER LANGUAGE line and the next exit
  // sequence. Only the payload is looked for later, which leaves open what happens to the PJL
  // lines around it.
  const std::string stored = uel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" + payload + uel + "@PJL EOJ\r\n" + uel;
  char hostPath[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp, hostPath, sizeof hostPath));
  std::filesystem::create_directories(hostPath);
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(out, stored.data(), static_cast<DWORD>(stored.size()), &written, nullptr));
  CloseHandle(out);

  DriverContext* context = mdb_OpenDriverContext(printer_);
  ASSERT_NE(context, nullptr);
  std::vector<BYTE> printerData(kPrinterDataSize);
  ASSERT_EQ(store_LoadPrinterData(printer_, printerData.data(), context), 1);
  struct Case {
    const char* name;
    std::u16string file;
    int result;
    bool spooled;
  };
  const Case cases[] = {
      {"nothing stored", u"", 1, false},
      {"stored file", path, 1, true},
      {"file gone", std::u16string(temp) + u"gone.prn", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> settings = settings_;
    ASSERT_TRUE(ui_WriteTextSetting(settings.data(), DOC_SETTING_STORED_JOB_FILE, c.file, 260));
    // The id the next job gets.
    DOC_INFO_1W probe{const_cast<LPWSTR>(u"probe"), nullptr, nullptr};
    // Job ids count up by one here, so a probe job reveals the next one: if the probe is 7, the
    // resubmitted job gets 8. The probe is aborted at once so that printer_ has no open job when
    // the tested call starts its own.
    const DWORD next = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&probe)) + 1;
    ASSERT_TRUE(AbortPrinter(printer_));
    EXPECT_EQ(doc_ResubmitStoredJob(printer_, settings.data(), u"doc", printerData.data(), context), c.result);
    char job[1024] = {};
    // A job file under that id exists only if a job was started, which tells the success of
    // "nothing stored" from that of "stored file".
    const bool spooled = plat_GetJobFilePath(next, job, sizeof job) != 0;
    EXPECT_EQ(spooled, c.spooled);
    if (spooled) {
      std::ifstream in(job, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(bytes.find(payload), std::string::npos);
    }
  }
  (void)mdb_CloseDriverContext(context);
}

#if defined(MIREL_BUILD_FAX)
// ---- Fax jobs --------------------------------------------------------------------------------------------------

TEST_F(DocStart, AFaxJobWithoutItsJobFileComesBackToTheSendSheet)
{
  // STARTDOC goes by the path and the presence of the file, not its content: QVF77.tmp is empty
  // and still accepted. A path that is gone or not ours is emptied in the settings. With setting
  // 381 on the document then goes on; with it off the send sheet is wanted, and that fails here.
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  char hostTemp[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp, hostTemp, sizeof hostTemp));
  std::filesystem::create_directories(hostTemp);
  const std::u16string there = std::u16string(temp) + u"QVF77.tmp";
  const std::u16string gone = std::u16string(temp) + u"QVF78.tmp";
  const std::u16string other = std::u16string(temp) + u"recipients.dat";
  // QVF78.tmp is left out on purpose, since its cases need a proper name without a file behind it.
  for (const std::u16string& file : {there, other}) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  struct Case {
    const char* name;
    std::u16string jobFile;
    LONG noSheet;  // setting 381
    int result;    // the sheet cannot be shown here: showing it stops the job
    std::u16string jobFileSent;
  };
  const Case cases[] = {
      {"recipients chosen", there, 0, 1, there},
      {"job file deleted", gone, 0, -1, u""},
      {"job file deleted, no sheet wanted", gone, 1, 1, u""},
      {"a file not of ours", other, 1, 1, u""},
  };
  const DWORD faxJob = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> settings = settings_;
    ASSERT_TRUE(ui_WriteTextSetting(settings.data(), SHEET_SETTING_FAX_JOB_FILE, c.jobFile));
    SetSetting(settings.data(), DOC_SETTING_FAX_NO_SHEET, c.noSheet);
    Rescript();
    script_(DRVESC_GET_SETTINGS, 1, settings.data(), kSettingsRecordSize);
    script_(DRVESC_QUERY_FAX_MODEL, 1, &faxJob, sizeof faxJob);
    DOCINFOW doc{sizeof(DOCINFOW), u"fax", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocEvent(&doc), c.result);
    // Checked after a failed start as well: the state is still there after the -1, and the
    // settings have been sent to the renderer with the path already emptied.
    EXPECT_EQ(State()->faxJob, 1u);
    const std::vector<BYTE> sent = Sent(DRVESC_SET_SETTINGS);
    ASSERT_EQ(sent.size(), kSettingsRecordSize);
    // `sent` is const, so the text is read from a writable copy.
    std::vector<BYTE> copy = sent;
    EXPECT_EQ(Narrow(ui_ReadTextSetting(copy.data(), SHEET_SETTING_FAX_JOB_FILE)), Narrow(c.jobFileSent));
  }
}
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
