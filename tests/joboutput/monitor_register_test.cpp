// Tests of job registration with the document monitor: the record bytes a stand-in client receives in the
// current and the older layout, the parameter checks, the delay of a delayed print, and the names, kinds and
// fax summaries gathered from a document's settings.
#include "joboutput/monitor_register.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "joboutput/fax_send_list.h"
#include "joboutput/pjl_header.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "tests/joboutput/monitor_standins/standin_fixture.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/spooler.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

using montest::Text;
using montest::U32;

// Whole days leave 36000 seconds over, which is 10 hours. The value fits the 4-byte time field it
// is compared with in the records.
constexpr LONGLONG kTenOClock = 1797242400;  // 2026-12-14 10:00:00, local time with offset 0

// The first differing offset with a few bytes of both sides, or "" when equal.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  // The shared length is compared first, so a differing byte is reported even when the sizes
  // differ too; the sizes are named only when one text is the start of the other.
  const size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i) {
    if (actual[i] != expected[i]) {
      auto hex = [i](const std::string& s) {
        std::string out;
        char b[4];
        for (size_t k = i; k < std::min(s.size(), i + 8); ++k) {
          // Two digits, a space and the terminator fill the 4 bytes of b. Without the cast a byte
          // such as 0x96 would, where char is signed, be widened to FFFFFF96 and be cut to the
          // wrong digits.
          std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(s[k]));
          out += b;
        }
        return out;
      };
      return "offset " + std::to_string(i) + ": actual " + hex(actual) + "expected " + hex(expected);
    }
  }
  if (actual.size() != expected.size()) {
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
  }
  return "";
}

// Writes 4 bytes in the machine's own byte order. Neither this helper nor PutText checks bounds,
// so the string must already have its full record size.
void Put32(std::string& bytes, size_t offset, DWORD value) { std::memcpy(&bytes[offset], &value, 4); }
// No terminator is copied; the zero-filled record supplies it and the padding behind it.
void PutText(std::string& bytes, size_t offset, const std::string& text) {
  std::memcpy(&bytes[offset], text.data(), text.size());
}

// A complete, valid print job that the tests change in a few places, so that a different result
// can be traced to the change. The fax texts stay null, which a print job permits. The texts are
// literals and outlive the returned copy.
MonitorJobParams PrintParams() {
  MonitorJobParams p = {};
  p.jobClass = MON_CLASS_PRINT;
  p.value = 1;
  p.entryKind = MON_KIND_PRINT;
  p.portName = "IP_10.0.0.5";
  p.documentName = "Quarterly report.docx";
  p.kindText = "Tray 1";
  p.printerName = "Office Colour";
  p.userName = "alice";
  return p;
}

class MonitorSubmit : public montest::MonitorTest {
 protected:
  void SetUp() override {
    montest::MonitorTest::SetUp();
    // A fatal failure or skip inside the base SetUp returns only from that function, so it has to
    // be asked for before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // Offset 0 makes local time equal to the clock value, and the fixed clock makes start times
    // and delays predictable to the second.
    plat_SetTimeZoneOffset(0);
    plat_SetClock(kTenOClock, 0);
  }
};

// The record of a delayed print for 09:00 registered at 10:00, byte for byte as the current layout gives it.
TEST_F(MonitorSubmit, ExtendedClientReceivesTheCurrentLayout) {
  Install(montest::kExtended);
  MonitorJobParams p = PrintParams();
  p.entryKind = MON_KIND_DELAYED_PRINT;
  p.hour = 9;
  p.minute = 0;
  MonitorSession session = nullptr;
  char jobId[MON_COMBINED_ID_BYTES] = {};
  ASSERT_EQ(jmon_SubmitJob(&session, jobId, &p), MON_OK);
  ASSERT_NE(session, nullptr);
  // The id is the client's id, a dot and the job id, and the same text is expected in the entry at
  // offset 272.
  EXPECT_STREQ(jobId, "CL01.JB0001");

  // All zero at first, so a stray byte in an unused field or behind a text counts as a difference.
  std::string expected(MON_HEADER_BYTES + MON_ENTRY_BYTES, '\0');
  Put32(expected, 0, 608);               // header size
  Put32(expected, 4, 1);                 // entry count
  Put32(expected, 8, 3);
  Put32(expected, 12, 11);
  PutText(expected, 16, "IP_10.0.0.5");  // port
  PutText(expected, 276, "Office Colour");
  PutText(expected, 532, "alice");
  const size_t e = MON_HEADER_BYTES;
  Put32(expected, e + 0, 812);           // entry size
  Put32(expected, e + 4, MON_KIND_DELAYED_PRINT);
  Put32(expected, e + 8, static_cast<DWORD>(kTenOClock));
  PutText(expected, e + 12, "IP_10.0.0.5");
  PutText(expected, e + 272, "CL01.JB0001");
  PutText(expected, e + 336, "Quarterly report.docx");
  Put32(expected, e + 660, 1);           // value
  // 09:00 lies one hour behind the clock, so 24 hours less one remain: 82800 seconds.
  Put32(expected, e + 664, 23 * 3600);   // 09:00 has passed: tomorrow
  PutText(expected, e + 732, "Tray 1");
  std::string actual = LastRecord();
  ASSERT_EQ(actual.size(), expected.size());
  // The entry pointer is an address; the stand-in logs where it points relative to the header.
  std::memcpy(&expected[600], &actual[600], 8);
  EXPECT_EQ(FirstDifference(actual, expected), "");
  // The log fixes the order: session, client id, job id, record. The monitor is not run until
  // jmon_LaunchMonitor, which then also closes the session.
  EXPECT_EQ(Calls(), "init 0\nclientid 64\njobid 64\ndataex 608\n");

  EXPECT_EQ(jmon_LaunchMonitor(session), MON_OK);
  EXPECT_EQ(Calls(), "init 0\nclientid 64\njobid 64\ndataex 608\nexec\nuninit\n");
}

// A delayed fax for a client without ZrmSetZrmDataEx: the older header and entry, entries right after it.
TEST_F(MonitorSubmit, OlderClientReceivesTheOlderLayout) {
  Install(montest::kOlder);
  MonitorJobParams p = PrintParams();
  p.jobClass = MON_CLASS_FAX;
  p.entryKind = MON_KIND_DELAYED_FAX;
  p.kindText = nullptr;
  p.faxRecipients = "Sales 2 more";
  p.faxNumbers = "0123456789";
  MonitorSession session = nullptr;
  char jobId[MON_COMBINED_ID_BYTES] = {};
  ASSERT_EQ(jmon_SubmitJob(&session, jobId, &p), MON_OK);

  // The older header has no size field and starts with the entry count. No user name is expected
  // in it, and the 660-byte entry ends with the fax numbers at 628, so the value and the delay, at
  // 660 and 664 in the current layout, are not sent.
  std::string expected(MON_OLD_HEADER_BYTES + MON_OLD_ENTRY_BYTES, '\0');
  Put32(expected, 0, 1);                 // entry count
  Put32(expected, 4, 2);
  Put32(expected, 8, 11);
  PutText(expected, 12, "IP_10.0.0.5");
  PutText(expected, 272, "Office Colour");
  const size_t e = MON_OLD_HEADER_BYTES;
  Put32(expected, e + 0, 660);
  Put32(expected, e + 4, 1);             // class flag of a delayed fax
  Put32(expected, e + 8, static_cast<DWORD>(kTenOClock));
  PutText(expected, e + 12, "IP_10.0.0.5");
  PutText(expected, e + 272, "CL01.JB0001");
  PutText(expected, e + 336, "Quarterly report.docx");
  PutText(expected, e + 596, "Sales 2 more");
  PutText(expected, e + 628, "0123456789");
  std::string actual = LastRecord();
  ASSERT_EQ(actual.size(), expected.size());
  // The entry's address takes the last 8 of the 536 header bytes and can change from run to run,
  // so it is taken over from the received record.
  std::memcpy(&expected[528], &actual[528], 8);
  EXPECT_EQ(FirstDifference(actual, expected), "");
  EXPECT_EQ(Calls(), "init 0\nclientid 64\njobid 64\ndata 536\n");
  EXPECT_EQ(jmon_LaunchMonitor(session), MON_OK);
}

TEST_F(MonitorSubmit, DelayIsCountedToTheNextOccurrence) {
  Install(montest::kExtended);
  struct Case {
    const char* name;
    BYTE hour;
    BYTE minute;
    DWORD delay;
  };
  // With the clock at 10:00, 10:30 is 30 minutes or 1800 seconds away and 23:59 is 13 hours 59
  // minutes. The current minute counts as passed and gives a whole day, not 0.
  const Case cases[] = {
      {"earlier today: tomorrow", 9, 0, 23 * 3600},
      {"later today", 10, 30, 1800},
      {"exactly now: tomorrow", 10, 0, 86400},
      {"just before midnight", 23, 59, 13 * 3600 + 59 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorJobParams p = PrintParams();
    p.entryKind = MON_KIND_DELAYED_PRINT;
    p.hour = c.hour;
    p.minute = c.minute;
    MonitorSession session = nullptr;
    char jobId[MON_COMBINED_ID_BYTES] = {};
    ASSERT_EQ(jmon_SubmitJob(&session, jobId, &p), MON_OK);
    EXPECT_EQ(U32(LastRecord(), MON_HEADER_BYTES + 664), c.delay);
    EXPECT_EQ(jmon_CloseSession(session), 1);
  }
}

TEST_F(MonitorSubmit, BadParametersAndClientFailuresLeaveNoSession) {
  Install(montest::kExtended);
  // Each of these five texts is exactly as long as its field, leaving no room for the terminator:
  // the port field runs from 16 to 276, which is 260 bytes, so 259 characters are the most it
  // holds.
  const std::string long260(260, 'p');
  const std::string long256(256, 'n');
  const std::string long64(64, 'u');
  const std::string long80(80, 'k');
  const std::string long32(32, 'f');
  const std::string id30(30, 'i');
  // Fills the whole 64-byte buffer the client is given, so that the id has no terminator inside
  // it.
  const std::string id64(64, 'j');
  struct Case {
    const char* name;
    // A plain function pointer, so the edits cannot capture the long texts and receive them as a
    // parameter.
    void (*edit)(MonitorJobParams&, const std::vector<std::string>&);
    const char* clientId;
    const char* jobId;
    const char* fail;
    int expected;
  };
  // Texts the edits point at: 0 port, 1 printer, 2 user, 3 kind text, 4 summary.
  const std::vector<std::string> texts = {long260, long256, long64, long80, long32};
  // Expected answers: 6 for a needed text that is null or empty, 7 for an unknown class, 5 for a
  // text that does not fit, 3 for a failure on the client's side. Apart from the one thing it
  // breaks, each row is a valid job.
  const Case cases[] = {
      {"no port", [](MonitorJobParams& p, const auto&) { p.portName = nullptr; }, nullptr, nullptr, nullptr, 6},
      {"empty document", [](MonitorJobParams& p, const auto&) { p.documentName = ""; }, nullptr, nullptr, nullptr, 6},
      {"no printer", [](MonitorJobParams& p, const auto&) { p.printerName = nullptr; }, nullptr, nullptr, nullptr, 6},
      {"no user", [](MonitorJobParams& p, const auto&) { p.userName = ""; }, nullptr, nullptr, nullptr, 6},
      {"print without kind text", [](MonitorJobParams& p, const auto&) { p.kindText = nullptr; }, nullptr, nullptr,
       nullptr, 6},
      {"fax without numbers",
       [](MonitorJobParams& p, const auto&) {
         p.jobClass = MON_CLASS_FAX;
         p.faxRecipients = "x";
       },
       nullptr, nullptr, nullptr, 6},
      {"class 2", [](MonitorJobParams& p, const auto&) { p.jobClass = 2; }, nullptr, nullptr, nullptr, 7},
      {"class -1", [](MonitorJobParams& p, const auto&) { p.jobClass = -1; }, nullptr, nullptr, nullptr, 7},
      {"port of 260 bytes", [](MonitorJobParams& p, const auto& t) { p.portName = t[0].c_str(); }, nullptr, nullptr,
       nullptr, 5},
      {"document of 260 bytes", [](MonitorJobParams& p, const auto& t) { p.documentName = t[0].c_str(); }, nullptr,
       nullptr, nullptr, 5},
      {"printer of 256 bytes", [](MonitorJobParams& p, const auto& t) { p.printerName = t[1].c_str(); }, nullptr,
       nullptr, nullptr, 5},
      {"user of 64 bytes", [](MonitorJobParams& p, const auto& t) { p.userName = t[2].c_str(); }, nullptr, nullptr,
       nullptr, 5},
      {"kind text of 80 bytes", [](MonitorJobParams& p, const auto& t) { p.kindText = t[3].c_str(); }, nullptr,
       nullptr, nullptr, 5},
      {"summary of 32 bytes",
       [](MonitorJobParams& p, const auto& t) {
         // The other fax text is present and short, so that only the length of the summary is
         // wrong.
         p.jobClass = MON_CLASS_FAX;
         p.faxRecipients = t[4].c_str();
         p.faxNumbers = "1";
       },
       nullptr, nullptr, nullptr, 5},
      {"ids of 30 bytes each", [](MonitorJobParams&, const auto&) {}, id30.c_str(), id30.c_str(), nullptr, 5},
      {"unterminated client id", [](MonitorJobParams&, const auto&) {}, id64.c_str(), nullptr, nullptr, 3},
      {"client id fails", [](MonitorJobParams&, const auto&) {}, nullptr, nullptr, "clientid", 3},
      {"job id fails", [](MonitorJobParams&, const auto&) {}, nullptr, nullptr, "jobid", 3},
      {"record refused", [](MonitorJobParams&, const auto&) {}, nullptr, nullptr, "data", 3},
      {"no session", [](MonitorJobParams&, const auto&) {}, nullptr, nullptr, "init", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three variables are set or removed in each round, so that no row inherits the ids or the
    // failure of an earlier one.
    c.clientId ? ::setenv("MON_STANDIN_CLIENT_ID", c.clientId, 1) : ::unsetenv("MON_STANDIN_CLIENT_ID");
    c.jobId ? ::setenv("MON_STANDIN_JOB_ID", c.jobId, 1) : ::unsetenv("MON_STANDIN_JOB_ID");
    c.fail ? ::setenv("MON_STANDIN_FAIL", c.fail, 1) : ::unsetenv("MON_STANDIN_FAIL");
    MonitorJobParams p = PrintParams();
    c.edit(p, texts);
    // Starts non-null to show that a failed submission clears it. The use count must be back at 0
    // as well, also where the client was already open, as when it refuses the record.
    MonitorSession session = reinterpret_cast<MonitorSession>(1);
    char jobId[MON_COMBINED_ID_BYTES] = {};
    EXPECT_EQ(jmon_SubmitJob(&session, jobId, &p), c.expected);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
  }
  ::unsetenv("MON_STANDIN_CLIENT_ID");
  ::unsetenv("MON_STANDIN_JOB_ID");
  ::unsetenv("MON_STANDIN_FAIL");
}

// A monitor that does not run still has its session closed.
TEST_F(MonitorSubmit, LaunchClosesTheSessionEvenWhenTheMonitorFails) {
  Install(montest::kExtended);
  MonitorJobParams p = PrintParams();
  MonitorSession session = nullptr;
  char jobId[MON_COMBINED_ID_BYTES] = {};
  ASSERT_EQ(jmon_SubmitJob(&session, jobId, &p), MON_OK);
  ::setenv("MON_STANDIN_FAIL", "exec", 1);
  // The answer is that of the run, not of the close that follows it, and the caller must not close
  // the session again.
  EXPECT_EQ(jmon_LaunchMonitor(session), MON_CLIENT_FAILED);
  EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
}

// ---- Registration from a document's settings ----------------------------------------------------------------

constexpr size_t kSettingsBytes = 5848;
constexpr size_t kPrinterDataBytes = 5440;

class MonitorRegister : public MonitorSubmit {
 protected:
  void SetUp() override {
    MonitorSubmit::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Saved before the first check that can end this SetUp, so TearDown can restore it whenever it
    // is not 0.
    oldCodePage_ = GetACP();
    const char* dir = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/mirelres.xrs";
    resources_ = LoadLibraryExW(std::u16string(path.begin(), path.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr) << "build the resource file (target mirelres) first";
    source_.resources = resources_;
    // These two point into the member vectors, which must not be resized afterwards. The source
    // holds plain pointers, so a test that replaces a text has to keep it alive until registration
    // is over.
    source_.settings = settings_.data();
    source_.printerData = printerData_.data();
    source_.printerName = u"Office Colour";
    source_.portName = u"IP_10.0.0.5";
    source_.documentName = u"Quarterly report.docx";
    source_.userName = u"alice";
  }
  // SetUp may have stopped halfway, so each release is guarded. The base class goes last, in
  // reverse of SetUp.
  void TearDown() override {
    if (resources_ != nullptr) FreeLibrary(resources_);
    if (sendList_ != nullptr) GlobalFree(sendList_);
    if (oldCodePage_ != 0) plat_SetACP(oldCodePage_);
    MonitorSubmit::TearDown();
  }

  // Writes a number with the type and size the dictionary reads the setting with.
  void SetInt(WORD id, LONG value) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    // Read for the type and size alone; the value read is then wiped, so that a type narrower than
    // 8 bytes leaves none of its old bytes in the slot. A failed check leaves only this helper,
    // and the test goes on.
    ASSERT_EQ(ddm_GetSettingById(id, settings_.data(), printerData_.data(), &type, &size, slot), DDM_OK) << id;
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), printerData_.data(), type, size, slot), DDM_OK)
        << id << " type " << type << " size " << size;
  }
  // Writes the stored byte of a setting whose write would also move dependent settings.
  void SetStoredByte(WORD id, BYTE value) {
    WORD type = 0, exchange = 0, area = 0;
    LONG width = 0, maxBytes = 0;
    BYTE* field = nullptr;
    ULONGLONG offset = 0;
    ASSERT_EQ(ddm_LookupSetting(id, &type, &exchange, &width, &maxBytes, settings_.data(), printerData_.data(),
                                &field, &offset, &area),
              DDM_OK);
    ASSERT_NE(field, nullptr);
    *field = value;
  }
  void SetText(WORD id, const std::u16string& text) {
    const WCHAR* p = text.c_str();
    // The value passed is the address of a pointer to the text, and the size is in bytes with the
    // terminator: three letters give (3 + 1) * 2 = 8.
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), printerData_.data(), DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK)
        << id;
  }

  // A send list of `count` recipients, each named and numbered as given; source_ points at it.
  void SetRecipients(DWORD count, const std::u16string& name, const std::u16string& number, WORD kind) {
    if (sendList_ != nullptr) GlobalFree(sendList_);
    // Fixed memory makes the handle itself the address, which the cast below relies on. The size
    // is what the list needs for this count.
    sendList_ = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, fjob_SendListBytes(count));
    ASSERT_NE(sendList_, nullptr);
    auto* bytes = static_cast<BYTE*>(sendList_);
    FaxListHeader header = {};
    std::memcpy(header.tag, kFaxListTag, sizeof header.tag);
    header.count = static_cast<WORD>(count);
    std::memcpy(bytes, &header, sizeof header);
    for (DWORD i = 0; i < count; ++i) {
      // Zeroed, and filled to at most one character less than the field, so that name and number
      // stay terminated however long the input is.
      FaxRecipient r = {};
      r.kind = kind;
      std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), FAX_NAME_CHARS - 1) * 2);
      std::memcpy(r.number, number.data(), std::min<size_t>(number.size(), FAX_NUMBER_CHARS - 1) * 2);
      std::memcpy(bytes + FAX_HEADER_BYTES + i * FAX_RECIPIENT_BYTES, &r, sizeof r);
    }
    source_.sendList = sendList_;
    source_.recipientNumber = count;
  }

  // Registers, checks the session and job id, launches; the record the stand-in received.
  std::string RegisterAndLaunch() {
    // The header context's field, in a block of exactly its size: a write past it is caught.
    std::vector<char> jobId(PJL_MONITOR_ID_BYTES, 'x');
    jobId.shrink_to_fit();
    MonitorSession session = jmon_RegisterJob(&source_, jobId.data(), static_cast<DWORD>(jobId.size()));
    // EXPECT with an explicit return, since the ASSERT macros work only in functions that return
    // void.
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return {};
    EXPECT_STREQ(jobId.data(), "CL01.JB0001");
    EXPECT_EQ(jmon_LaunchMonitor(session), MON_OK);
    return LastRecord();
  }

  static std::string Ansi932(const std::u16string& text) {
    char out[256] = {};
    WideCharToMultiByte(932, 0, text.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
  }

  std::vector<BYTE> settings_ = std::vector<BYTE>(kSettingsBytes);
  std::vector<BYTE> printerData_ = std::vector<BYTE>(kPrinterDataBytes);
  MonitorJobSource source_ = {};
  HMODULE resources_ = nullptr;
  HGLOBAL sendList_ = nullptr;
  UINT oldCodePage_ = 0;
};

TEST_F(MonitorRegister, StoredJobTakesItsNameAndCutsLongTexts) {
  Install(montest::kExtended);
  // Setting 336 makes this a stored job, and the text of 338 becomes the kind text of the record.
  SetInt(336, 1);
  SetText(338, u"Invoices");
  SetStoredByte(320, 1);  // staple position: any non-zero value marks the job
  // With 5127 on, the text of 5121 replaces the user name of the source: the record shows bob and
  // not alice.
  SetInt(5127, 1);
  SetText(5121, u"bob");
  // A document name far beyond the field is cut to it rather than failing the registration.
  const std::u16string longName(400, u'd');
  source_.documentName = longName.c_str();
  const std::string record = RegisterAndLaunch();
  ASSERT_EQ(record.size(), MON_HEADER_BYTES + MON_ENTRY_BYTES);
  const size_t e = MON_HEADER_BYTES;
  EXPECT_EQ(Text(record, 532, 64), "bob");
  EXPECT_EQ(U32(record, e + 4), MON_KIND_STORED_JOB);
  // 259 characters and the terminator fill the 260-byte field. This differs from jmon_SubmitJob,
  // which answers 5 to a document name of 260 bytes.
  EXPECT_EQ(Text(record, e + 336, 260), std::string(259, 'd'));
  EXPECT_EQ(Text(record, e + 732, 80), "Invoices");
  EXPECT_EQ(U32(record, e + 660), 1u);
  EXPECT_TRUE(montest::ZeroAfterText(record, e + 732, 80));

  // A caller's field too small for the id "CL01.JB0001": nothing is written past it and registration answers 0.
  std::vector<char> small(8, 'x');
  small.shrink_to_fit();
  // The id needs 12 bytes with its terminator and the field has 8; it comes back all zero rather
  // than partly filled.
  EXPECT_EQ(jmon_RegisterJob(&source_, small.data(), static_cast<DWORD>(small.size())), nullptr);
  EXPECT_EQ(small, std::vector<char>(8, '\0'));
}

TEST_F(MonitorRegister, NamesComeFromThePrinterAndTheLoggedOnUser) {
  Install(montest::kExtended);
  PLAT_PRINTER_SETUP setup = {};
  setup.pPrinterName = u"Floor 3";
  setup.pPortName = u"IP_192.168.0.30";
  setup.pDriverName = u"mirel";
  ASSERT_TRUE(plat_AddPrinter(&setup));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Floor 3"), &printer, nullptr));
  source_.printer = printer;
  // Null and empty texts both count as not given: the printer name and port then come from the
  // open printer, and the user name from the logged-on account.
  source_.printerName = nullptr;
  source_.portName = u"";
  source_.userName = nullptr;
  SetInt(334, 3);            // job type 3: kind 9 with the box text
  SetText(435, u"0042");
  const std::string record = RegisterAndLaunch();
  ClosePrinter(printer);
  ASSERT_EQ(record.size(), MON_HEADER_BYTES + MON_ENTRY_BYTES);
  EXPECT_EQ(Text(record, 16, 260), "IP_192.168.0.30");
  EXPECT_EQ(Text(record, 276, 256), "Floor 3");
  EXPECT_FALSE(Text(record, 532, 64).empty());
  EXPECT_EQ(U32(record, MON_HEADER_BYTES + 4), MON_KIND_JOB_TYPE_3);
  // No model: the box option has no name, the separator and the text remain.
  EXPECT_EQ(Text(record, MON_HEADER_BYTES + 732, 80), " / 0042");
}

// Print kinds by job type, with the output tray's option name from the sample model as the kind text.
TEST_F(MonitorRegister, PrintKindsFollowTheJobType) {
  Install(montest::kExtended);
  const char* dir = std::getenv("MIREL_DRIVER_DIR");
  ASSERT_NE(dir, nullptr);
  const std::string modelPath = std::string(dir) + "/MIRELSMP.DDD";
  ModelDatabase model{};
  ModelDatabase linked{};
  ASSERT_EQ(mdb_OpenPair(std::u16string(modelPath.begin(), modelPath.end()).c_str(), &model, &linked), 0)
      << "build the sample model (target sample_model) first";
  DriverContext context{&model, &linked, nullptr, nullptr, nullptr};
  source_.context = &context;
  SetInt(266, 12);  // the centre tray
  // 451 and 452 hold the hour and minute of a delayed print: 09:00 against the clock's 10:00 gives
  // the 23 hours expected for job type 4, while the other types in the table get 0.
  SetInt(451, 9);
  SetInt(452, 0);
  struct Case {
    LONG jobType;
    DWORD kind;
    DWORD delay;
  };
  const Case cases[] = {
      {0, MON_KIND_PRINT, 0},       {1, MON_KIND_JOB_TYPE_1, 0}, {2, MON_KIND_JOB_TYPE_2, 0},
      {4, MON_KIND_DELAYED_PRINT, 23 * 3600}, {7, MON_KIND_PRINT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobType);
    SetInt(334, c.jobType);
    const std::string record = RegisterAndLaunch();
    ASSERT_EQ(record.size(), MON_HEADER_BYTES + MON_ENTRY_BYTES);
    EXPECT_EQ(U32(record, MON_HEADER_BYTES + 4), c.kind);
    EXPECT_EQ(U32(record, MON_HEADER_BYTES + 664), c.delay);
    EXPECT_EQ(Text(record, MON_HEADER_BYTES + 732, 80), "\x96\x7B\x91\xCC\x83g\x83\x8C\x83" "C");  // 本体トレイ in code page 932
    EXPECT_EQ(U32(record, MON_HEADER_BYTES + 660), 0u);  // setting 320 is off
  }
  // An output tray the model does not know leaves no kind text: nothing is registered.
  SetInt(266, 999);
  char jobId[MON_JOB_ID_BYTES] = {};
  EXPECT_EQ(jmon_RegisterJob(&source_, jobId, sizeof jobId), nullptr);
  EXPECT_EQ(mdb_ClosePair(&model, &linked), 0);
}

TEST_F(MonitorRegister, FaxSummariesUnderCodePage932) {
  Install(montest::kExtended);
  // The expected bytes are those of code page 932, so it has to be active before registering;
  // TearDown puts the old one back.
  ASSERT_TRUE(plat_SetACP(932));
  const std::u16string yamada = u"山田太郎";
  const std::u16string twenty(20, u'漢');
  // One single-byte letter and 20 double-byte characters make 41 bytes. The limit of 30 falls
  // inside a character, so the cut stops at 29 bytes, the letter and 14 characters.
  const std::u16string oddCut = u"A" + twenty;
  struct Case {
    const char* name;
    DWORD count;
    std::u16string recipient;
    std::u16string number;
    WORD kind;
    std::string recipients;
    std::string numbers;
  };
  // The first recipient is left out of the count, so 3 recipients add a 2 to the name; the numbers
  // get only the mark, without a count. A long name keeps 30 bytes, and the space makes 31,
  // leaving no room for another double-byte character before the terminator of the 32-byte field.
  // A long number keeps 25 characters.
  const Case cases[] = {
      {"one recipient", 1, yamada, u"0312345678", FAX_KIND_NUMBER, Ansi932(yamada), "0312345678"},
      {"three recipients", 3, yamada, u"0312345678", FAX_KIND_NUMBER, Ansi932(yamada + u" 他2件"),
       Ansi932(u"0312345678 他")},
      {"abbreviated code", 2, u"Sales", u"123", FAX_KIND_CODE, Ansi932(u"Sales 他1件"), Ansi932(u"FAX:123 他")},
      // 40 bytes of name: cut to 30, the format follows and the whole is cut to the field.
      {"long name", 3, twenty, u"1", FAX_KIND_NUMBER, Ansi932(twenty.substr(0, 15) + u" "), Ansi932(u"1 他")},
      // A cut never splits a double-byte character.
      {"odd cut", 1, oddCut, u"1", FAX_KIND_NUMBER, Ansi932(oddCut.substr(0, 15)), "1"},
      {"long number", 4, u"X", std::u16string(30, u'9'), FAX_KIND_NUMBER, Ansi932(u"X 他3件"),
       std::string(25, '9') + Ansi932(u" 他")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRecipients(c.count, c.recipient, c.number, c.kind);
    const std::string record = RegisterAndLaunch();
    ASSERT_EQ(record.size(), MON_HEADER_BYTES + MON_ENTRY_BYTES);
    const size_t e = MON_HEADER_BYTES;
    EXPECT_EQ(U32(record, e + 4), MON_KIND_FAX);
    EXPECT_EQ(Text(record, e + 596, 32), c.recipients);
    EXPECT_EQ(Text(record, e + 628, 32), c.numbers);
    EXPECT_EQ(U32(record, e + 660), 0u);
    // A fax fills the two summary fields and leaves the kind text empty, the reverse of a print
    // job.
    EXPECT_EQ(Text(record, e + 732, 80), "");
  }
}

TEST_F(MonitorRegister, FaxKindAndClassFollowTheSettings) {
  Install(montest::kExtended);
  SetRecipients(1, u"Sales", u"0312345678", FAX_KIND_NUMBER);
  SetInt(1800, 1);
  std::string record = RegisterAndLaunch();
  EXPECT_EQ(U32(record, MON_HEADER_BYTES + 4), MON_KIND_DELAYED_FAX);

  // Setting 381 = 1: recipients or not, the job registers as a print job (here a stored job).
  SetInt(381, 1);
  SetInt(336, 1);
  SetText(338, u"Kept");
  record = RegisterAndLaunch();
  EXPECT_EQ(U32(record, MON_HEADER_BYTES + 4), MON_KIND_STORED_JOB);
  EXPECT_EQ(Text(record, MON_HEADER_BYTES + 596, 32), "");

  // A recipient number beyond the list registers nothing.
  SetInt(381, 0);
  // One recipient is in the list, so number 2 does not exist. Setting 381 had to go back to 0
  // first, since with 1 the job registered as a print job.
  source_.recipientNumber = 2;
  char jobId[MON_JOB_ID_BYTES] = {};
  EXPECT_EQ(jmon_RegisterJob(&source_, jobId, sizeof jobId), nullptr);
}

TEST_F(MonitorRegister, WithoutClientRegistrationAnswersZero) {
  SetInt(336, 1);
  SetText(338, u"Kept");
  char jobId[MON_JOB_ID_BYTES];
  // Filled beforehand to show that a failed registration leaves an empty id, not the caller's old
  // bytes.
  std::memset(jobId, 'x', sizeof jobId);
  EXPECT_EQ(jmon_RegisterJob(&source_, jobId, sizeof jobId), nullptr);
  EXPECT_EQ(jobId[0], 0);
  // Now a client is found but lacks an export; the caller gets the same null session, and the log
  // stays empty because its initialisation is not reached.
  Install(montest::kBroken);
  EXPECT_EQ(jmon_RegisterJob(&source_, jobId, sizeof jobId), nullptr);
  EXPECT_EQ(jmon_IsMonitorAvailable(), 0);
  EXPECT_EQ(Calls(), "");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
