// The device-configuration client against its script-driven stand-in library in the sample printer's driver
// folder: sessions, attribute mapping rules, tray reports, conditions, address lookup and the web page.
#include "ui/core/devcfg_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "settings/trace_log.h"
#include "tests/settings/services_fixture.h"
#include "tests/ui/sheet_fixture.h"
#include "win/shell.h"
#include "win/windows.h"

namespace uitest {
namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// The fixture writes this port into the sheet's state and also passes it to the client directly,
// so both routes produce the same "select" line in the library's log.
constexpr const char16_t* kPort = u"IP_192.0.2.10";
constexpr const char16_t* kDevice = u"Mirel C4520 MFP";
constexpr const char16_t* kTraceFolder = u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000";

// A device that answers everything the sample model's mapping records ask, with trays 2 and 257 mapped to
// device trays 3 and 4 (TrayUnitCount 2).
const char* const kDeviceScript = R"(# the sample device
value _QVWENR_NetworkAddress * 0 printer.example.test
value FinisherType * 0 1
value TrayUnitCount * 0 2
value FirmwareMajor * 0 1
value FirmwareMinor * 0 9
value FirmwarePatch * 0 1
value HasStapler * 0 1
value HasPunch * 0 0
value HasFolder * 0 1
value CounterTotal * 0 12345
value MemoryMB 2 0 2048
value ColourUnit * 0 2
value SecurityFlags * 0 3
tray 297000 420000 PLAIN|
tray -1 -1 PLAIN|
tray 210400 297000 CUSTOM2(Heavy glossy)|
tray -1 -1 CUSTOM2|
)";

// The script with the value lines of `name` replaced by `lines` (appended when it had none).
std::string WithValue(std::string script, const std::string& name, const std::string& lines)
{
  // The space after the name keeps a name from matching a longer one that begins with it. The
  // search takes the first matching line, which is enough here because each name has one value
  // line in kDeviceScript.
  const std::string key = "value " + name + " ";
  size_t at = script.find(key);
  if (at == std::string::npos) return script + lines;
  // The replaced span includes the line's own newline, so `lines` must bring its own. An empty
  // `lines` removes the value altogether, which is how the case without a network address is made.
  script.replace(at, script.find('\n', at) + 1 - at, lines);
  return script;
}

// A newline at the end of the text adds no empty last line, and an empty text gives no lines. The
// tests depend on this when they take log.back() as the last thing the library did.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // On a last line without a newline `end` is npos. The count is then far too large, and substr
    // cuts it to the rest of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns the first record with the id, or null when there is none or `records` itself is null.
// ValueOf and TextOf accept that null, so the calls can be nested without a check between them.
const SettingValue* Find(const SettingValue* records, DWORD count, WORD id)
{
  for (DWORD i = 0; records != nullptr && i < count; ++i) {
    if (records[i].settingId == id) return &records[i];
  }
  return nullptr;
}

// Copies at most four bytes into a zeroed LONG, so a one-byte or two-byte value comes back
// zero-extended: a DDM_USHORT of 0xFFFF would read as 65535, not -1. This relies on little-endian
// byte order. A null record reads as 0, so a test that must tell a missing record from a zero one
// checks the pointer too.
LONG ValueOf(const SettingValue* record)
{
  LONG value = 0;
  if (record != nullptr) std::memcpy(&value, record->value, std::min<size_t>(record->size, sizeof value));
  return value;
}

// The value field of a text record holds a pointer to the text, not the characters. The pointer is
// copied out of the bytes and the text then copied into a string of its own, so the answer no
// longer depends on the record.
U16 TextOf(const SettingValue* record)
{
  LPCWSTR text = nullptr;
  if (record != nullptr) std::memcpy(&text, record->value, sizeof text);
  return text != nullptr ? U16(text) : U16();
}

// A text setting of the PrinterData.
U16 StoredText(void* printerData, WORD id)
{
  // A text setting is returned as a pointer in the slot, and eight bytes have room for a 64-bit
  // one. The slot starts zeroed, so a call that fails and writes nothing ends as a failed
  // expectation and an empty string instead of a read through a wild pointer.
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  EXPECT_EQ(ddm_GetSettingById(id, nullptr, printerData, &type, &size, slot), DDM_OK) << id;
  LPCWSTR text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text != nullptr ? U16(text) : U16();
}

// Gives each test the sample printer's sheet with the complete script-driven library in the driver
// folder. A test first calls Script, then runs the client through Retrieve, OpenSession or a
// direct call, and last reads Log to see what the client asked of the library. Script has to come
// first because it also discards the earlier log.
class DevcfgClientTest : public SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this one must stop
    // by itself before it uses state_ and driver_.
    if (HasFatalFailure()) return;
    InstallStandin("complete");
    // Thirteen characters and the terminator make 28 bytes. The terminator is copied with the
    // text.
    const size_t bytes = (std::char_traits<char16_t>::length(kPort) + 1) * sizeof(WCHAR);
    state_->portName = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
    std::memcpy(state_->portName, kPort, bytes);
    // The web page test expects exact launch counts, so launches recorded by earlier tests must
    // not carry over.
    plat_ResetShellExecute();
  }

  // Overwrites a library that is already there, so a test can call this again after SetUp to
  // change to another kind, as the missing-export test does. The client's path names MIRELDC.DLL
  // while the file on the host is MIRELDC.so.
  void InstallStandin(const char* kind)
  {
    std::error_code ec;
    std::filesystem::copy_file(std::string(DEVCFG_STANDIN_DIR) + kind + "/MIRELDC.so", driver_.Host() + "/MIRELDC.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void Script(const std::string& text) const
  {
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before a client call can load the library.
    std::ofstream(driver_.Host() + "/MIRELDC.DAT", std::ios::binary | std::ios::trunc) << text;
    // Without the removal the log would go on from the previous session, and checks on its first
    // line or on the absence of a line would look at old entries.
    std::filesystem::remove(driver_.Host() + "/standin.log");
  }
  std::vector<std::string> Log() const { return Lines(svc_test::ReadFile(driver_.Host() + "/standin.log")); }

  // Runs one retrieval with the sheet's own PrinterData. On success the caller owns *result and
  // releases it with adc_FreeRetrievalResult. `address` is passed by the quick-mode test; the
  // other tests leave it null.
  int Retrieve(int mode, DeviceConfigResult** result, LPCWSTR address = nullptr, DWORD userCount = 0,
               const DeviceUserPaperSize* users = nullptr)
  {
    void* settings = nullptr;
    void* printerData = nullptr;
    EXPECT_TRUE(sheet_GetSettingsStores(page_, &settings, &printerData));
    return adc_RetrieveDeviceConfiguration(page_, state_->driver, kPort, kDevice, kPrinter, printerData, userCount,
                                           users, mode, address, result);
  }
  // Tracing of every kind on, into the trace folder of this test's machine (the trace keeps its path for the
  // process, so the folder is made here).
  void EnableTrace() const
  {
    std::filesystem::create_directories(driver_.HostPath(kTraceFolder));
    // The configuration must be complete on disk before the reload below, which is what makes the
    // running process take it up.
    std::ofstream(driver_.Host() + "/mirel.cfg", std::ios::binary | std::ios::trunc) << "[LOG]\nLog=0xFF\n";
    (void)trc_ReloadSettings();
  }
  // Everything traced so far; tracing is off again.
  std::string TracesAndStop() const
  {
    // The files of the folder are joined into one text, so a search for a secret covers each of
    // them, whichever file a message went to. With the error code a missing folder gives an empty
    // text instead of an exception.
    std::string traces;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(driver_.HostPath(kTraceFolder), ec)) {
      traces += svc_test::ReadFile(entry.path().string());
    }
    // The trace settings belong to the process, not to the fixture. The file is removed and the
    // settings reloaded so that later tests do not run with tracing on.
    std::filesystem::remove(driver_.Host() + "/mirel.cfg");
    (void)trc_ReloadSettings();
    return traces;
  }
  // The session request of the sample printer for the library at `library`.
  DeviceConfigRequest Request(LPCWSTR library) const
  {
    return DeviceConfigRequest{kPort, kDevice, kPrinter, library, u"MIRELDC.DAT", u"MIRELDC.XML", u"", state_->driver};
  }
  // A mode-1 session with the driver folder's library; null when it does not open.
  DeviceConfigSession* OpenSession()
  {
    WCHAR path[MAX_PATH] = {};
    if (!adc_GetLibraryPath(state_->driver, path, MAX_PATH)) return nullptr;
    const DeviceConfigRequest request = Request(path);
    // The caller owns the session and closes it with adc_CloseDeviceConfigSession.
    return OpenDeviceConfigSession(page_, &request, ADC_MODE_RETRIEVE, nullptr);
  }
  void* PrinterData()
  {
    void* settings = nullptr;
    void* printerData = nullptr;
    EXPECT_TRUE(sheet_GetSettingsStores(page_, &settings, &printerData));
    return printerData;
  }
};

// ---- Retrieval --------------------------------------------------------------------------------------------------

TEST_F(DevcfgClientTest, RetrievalMapsOptionsAndTraysIntoSettings)
{
  Script(kDeviceScript);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  ASSERT_NE(result, nullptr);

  ASSERT_NE(result->networkAddress, nullptr);
  EXPECT_EQ(result->networkAddress->settingId, ADC_ID_NETWORK_ADDRESS);
  EXPECT_EQ(TextOf(result->networkAddress), u"printer.example.test");
  EXPECT_EQ(result->communityName, nullptr);  // the sample model has no capability bit 49
  EXPECT_EQ(result->snmpVersion, nullptr);    // nor 57

  // Options (category 3) in record order: a direct Boolean, a direct integer, the version rule (1, 9, 1 is
  // 67841: the first pair above it is 67842), packed flags 0b101 without a pair (0), the record with 33 flags
  // refused, the threshold rule read at index 2 (2048: the first pair at least that is 4096).
  struct Expected {
    WORD id;
    LONG value;
  };
  // The version reading is major * 65536 + minor * 256 + patch, here 65536 + 2304 + 1 = 67841. The
  // packed reading takes the stapler as bit 0, the punch as bit 1 and the folder as bit 2; with 1,
  // 0 and 1 that gives 0b101.
  const Expected options[] = {{4359, 1}, {4357, 2}, {4360, 2}, {4361, 0}, {4362, 2}};
  ASSERT_EQ(result->optionCount, std::size(options));
  for (DWORD i = 0; i < result->optionCount; ++i) {
    SCOPED_TRACE(options[i].id);
    EXPECT_EQ(result->options[i].settingId, options[i].id);
    EXPECT_EQ(result->options[i].valueType, DDM_BYTE);
    EXPECT_EQ(result->options[i].size, 1u);
    EXPECT_EQ(ValueOf(&result->options[i]), options[i].value);
  }
  // Others: the version and direct records with the wrong number of attributes are skipped; the read but
  // not stored value leaves an unused record; exact rule 2 -> 1; masked value map (3 & 4 is 0) -> 1.
  ASSERT_EQ(result->otherCount, 3u);
  EXPECT_EQ(result->others[0].settingId, 0);
  EXPECT_EQ(result->others[1].settingId, 4368);
  EXPECT_EQ(ValueOf(&result->others[1]), 1);
  EXPECT_EQ(result->others[2].settingId, 4369);
  EXPECT_EQ(ValueOf(&result->others[2]), 1);

  // Trays: room for 8 records per report, packed from the start. Reports 1 and 2 have no model tray; report 3
  // is tray 2 (A4 within 1 mm, 0.4 mm wider), report 4 tray 257 with unknown dimensions.
  ASSERT_EQ(result->trayCount, 32u);
  // The first row is tray 2 and the second tray 257, whose ids are each one higher: paper size,
  // shorter side, longer side, orientation, paper type. Sides arrive in thousandths of a
  // millimetre and are stored in tenths, so 210400 becomes 2104. Unknown sides (-1) are stored as
  // 0 with size code 273. Type 14 is CUSTOM2 with a name, and 28 is a type that matched nothing.
  const Expected trays[] = {{6147, 9},   {6192, 2104}, {6207, 2970}, {6162, 2}, {6177, 14},
                            {6148, 273}, {6193, 0},    {6208, 0},    {6163, 2}, {6178, 28}};
  DWORD used = 0;
  for (DWORD i = 0; i < result->trayCount; ++i) used += result->trays[i].settingId != 0 ? 1 : 0;
  // The extra record is the custom paper type's name, setting 6402. It is a text, so it is checked
  // apart from the DDM_USHORT records in the table.
  EXPECT_EQ(used, std::size(trays) + 1);
  for (const Expected& e : trays) {
    SCOPED_TRACE(e.id);
    const SettingValue* r = Find(result->trays, result->trayCount, e.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->valueType, DDM_USHORT);
    EXPECT_EQ(ValueOf(r), e.value);
  }
  EXPECT_EQ(TextOf(Find(result->trays, result->trayCount, 6402)), u"Heavy glossy");
  // Find does not care about position, so this loop is what proves the packing: eleven records are
  // in use, and from index 11 up to 31 all are empty, which puts the used ones at the front
  // without gaps.
  for (DWORD i = used; i < result->trayCount; ++i) EXPECT_EQ(result->trays[i].settingId, 0) << i;

  // The records are settings of the PrinterData: applied the way the options page applies them, passing over
  // the unused ones.
  void* printerData = PrinterData();
  for (DWORD i = 0; i < result->trayCount; ++i) {
    const SettingValue& r = result->trays[i];
    if (r.settingId == 0) continue;
    // Type, size and value go from the record to the setting unchanged, so this also proves that
    // the client gives each record the form its setting accepts. The reads below come from the
    // PrinterData, not from the result.
    ASSERT_EQ(ddm_SetSettingById(r.settingId, nullptr, printerData, r.valueType, static_cast<LONG>(r.size), r.value),
              DDM_OK)
        << r.settingId;
  }
  EXPECT_EQ(SettingOf(nullptr, 6177, printerData), 14);
  EXPECT_EQ(SettingOf(nullptr, 6147, printerData), 9);
  EXPECT_EQ(StoredText(printerData, 6402), u"Heavy glossy");
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
  EXPECT_EQ(adc_FreeRetrievalResult(nullptr), 0);

  // The conversation: the library is loaded once for the whole session and freed after the close.
  const auto log = Log();
  // The checks below index the log from both ends, so a log that is too short has to stop the test
  // here.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log.front(), "load");
  EXPECT_EQ(log[1], "open MIRELDC.DAT MIRELDC.XML 0");
  EXPECT_EQ(log[2], "set _QVWENR_LangId 1041");
  EXPECT_EQ(log[3], "set _QVWENR_Mode 1");
  EXPECT_EQ(log[4], "select IP_192.0.2.10|Mirel C4520 MFP|MIRELHLP.CHM");
  // The close must come before the unload, because a library that is already gone could no longer
  // be called to close the device.
  EXPECT_EQ(log[log.size() - 2], "close");
  EXPECT_EQ(log.back(), "unload");
  EXPECT_EQ(std::count(log.begin(), log.end(), "load"), 1);
  EXPECT_TRUE(HasLine(log, "get MemoryMB 2"));
  EXPECT_FALSE(HasLine(log, "get Option1 0"));  // more than 32 packed flags are refused before any read
  EXPECT_FALSE(HasLine(log, "set _QVWENR_EWSTryAddress printer.example.test"));
}

// Setting 4361's record carries both the packed-flags rule (0x400) and the exact-byte rule (0x200): the packed
// rule goes first.
TEST_F(DevcfgClientTest, VersionAndPackedFlagRules)
{
  struct Case {
    const char* name;
    int major, minor, patch;   // firmware readings
    int stapler, punch, folder;
    LONG version;              // setting 4360
    LONG packed;               // setting 4361
  };
  // The firmware cases walk around the pairs 67840 and 67842. 1.8.255 is 67839 and gives 1. 1.9.0
  // is 67840, equal to the first pair and so not below it, and gives 2. 1.9.2 is 67842 and moves
  // on to 3, as does 3.0.0, which is above them all. For the packed flags the stapler alone gives
  // 1, stapler and punch 2, and all three 3.
  const Case cases[] = {
      {"just below the first pair", 1, 8, 255, 0, 0, 0, 1, 0},
      {"equal to a pair is not above it", 1, 9, 0, 1, 0, 0, 2, 1},
      {"1.9.2 picks the next pair", 1, 9, 2, 1, 1, 0, 3, 2},
      {"above every pair takes the last", 3, 0, 0, 1, 1, 1, 3, 3},
      {"a set without a pair gives 0", 1, 9, 1, 0, 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the full device script, so the readings of one case cannot leak
    // into the next.
    std::string script = kDeviceScript;
    script = WithValue(script, "FirmwareMajor", "value FirmwareMajor * 0 " + std::to_string(c.major) + "\n");
    // The columns of a value line are name, index (or * for any), status and value. Status 8 is a
    // warning that still counts as success, so each version case also proves that a reading with a
    // warning is used.
    script = WithValue(script, "FirmwareMinor", "value FirmwareMinor * 8 " + std::to_string(c.minor) + "\n");
    script = WithValue(script, "FirmwarePatch", "value FirmwarePatch * 0 " + std::to_string(c.patch) + "\n");
    script = WithValue(script, "HasStapler", "value HasStapler * 0 " + std::to_string(c.stapler) + "\n");
    script = WithValue(script, "HasPunch", "value HasPunch * 0 " + std::to_string(c.punch) + "\n");
    script = WithValue(script, "HasFolder", "value HasFolder * 0 " + std::to_string(c.folder) + "\n");
    Script(script);
    DeviceConfigResult* result = nullptr;
    ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
    EXPECT_EQ(ValueOf(Find(result->options, result->optionCount, 4360)), c.version);
    EXPECT_EQ(ValueOf(Find(result->options, result->optionCount, 4361)), c.packed);
    EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
  }
}

TEST_F(DevcfgClientTest, FailedRecordsAreSkippedAndTheOthersGoOn)
{
  // An exact rule without a matching pair and a failed read skip their records only.
  std::string script = WithValue(kDeviceScript, "ColourUnit", "value ColourUnit * 0 5\n");
  // Status 3 makes the read itself fail, unlike the colour unit above, which is read without
  // trouble but has a value no pair names. The two failures happen at different steps and must
  // have the same effect: the record is missing and its neighbours stay.
  script = WithValue(script, "FinisherType", "value FinisherType * 3 1\n");
  Script(script);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  EXPECT_EQ(Find(result->others, result->otherCount, 4368), nullptr);
  EXPECT_EQ(Find(result->options, result->optionCount, 4359), nullptr);
  EXPECT_NE(Find(result->options, result->optionCount, 4357), nullptr);
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
}

TEST_F(DevcfgClientTest, FailuresAnswerNothingAndCloseTheSession)
{
  struct Case {
    const char* name;
    std::string script;
    bool opened;   // the device was opened, so it must be closed
  };
  // Each case changes one thing in a script that otherwise succeeds, so the failure has a single
  // cause. Status 8 fails the mode here, while the last part of this test shows that it passes for
  // the language and the selection.
  const Case cases[] = {
      {"the device does not open", std::string("open fail\n") + kDeviceScript, false},
      {"selection fails", std::string("status SelectDevice 5\n") + kDeviceScript, true},
      {"the mode must be taken without warning", std::string("set _QVWENR_Mode 8\n") + kDeviceScript, true},
      {"the language is refused", std::string("set _QVWENR_LangId 3\n") + kDeviceScript, true},
      {"no network address", WithValue(kDeviceScript, "_QVWENR_NetworkAddress", ""), true},
      {"an address that fills its whole buffer",
       WithValue(kDeviceScript, "_QVWENR_NetworkAddress", "value _QVWENR_NetworkAddress * 0 @fill\n"), true},
      {"the tray count fails", std::string("status GetNumberOfInputTrayInfo 1\n") + kDeviceScript, true},
      {"a tray report fails", std::string("status GetInputTrayInfo 4\n") + kDeviceScript, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.script);
    // The pointer starts as a non-null value that must never be followed, so the null check below
    // proves that the client clears it on failure instead of leaving it alone.
    DeviceConfigResult* result = reinterpret_cast<DeviceConfigResult*>(1);
    EXPECT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 0);
    EXPECT_EQ(result, nullptr);
    const auto log = Log();
    // The close is expected exactly when the open succeeded. Closing a device that never opened
    // would be as wrong as leaving one open. The unload, checked last, is due in both situations.
    EXPECT_EQ(HasLine(log, "close"), c.opened);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "unload");
  }
  // A warning status (8) is success where the library's answers allow it.
  Script(std::string("status SelectDevice 8\nset _QVWENR_LangId 8\n") + kDeviceScript);
  DeviceConfigResult* result = nullptr;
  EXPECT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
}

TEST_F(DevcfgClientTest, AMissingExportFailsOnlyWhatNeedsIt)
{
  InstallStandin("notrayinfo");
  Script(kDeviceScript);
  DeviceConfigResult* result = nullptr;
  EXPECT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 0);
  EXPECT_EQ(result, nullptr);
  // The lookup runs in mode 2, which reads no trays, so the same library that cannot serve a
  // retrieval is enough for it.
  WCHAR address[ADC_TEXT_CHARS] = {};
  EXPECT_EQ(adc_LookupNetworkAddress(page_, state_->driver, kPort, kDevice, kPrinter, nullptr, address), 1);
  EXPECT_EQ(U16(address), u"printer.example.test");
}

TEST_F(DevcfgClientTest, TextsAreTerminatedAtTheirFieldsEnd)
{
  // Paper type and media fields filled to their ends: the paper type is read as its 64 characters alone and
  // matches no name.
  std::string script = kDeviceScript;
  // This must match the line in kDeviceScript character for character. If the script changes and
  // the search finds nothing, replace throws std::out_of_range, so the test cannot go on with an
  // unchanged script.
  const std::string line = "tray 210400 297000 CUSTOM2(Heavy glossy)|";
  script.replace(script.find(line), line.size(), "tray 210000 297000 @fill|@fill");
  Script(script);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6147)), 9);   // A4 exactly
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6177)), 28);
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
}

TEST_F(DevcfgClientTest, CustomPaperTypesCarryTheUsersNameCutToItsSetting)
{
  // Longer than setting 6401 can hold, which forces the cut. The test does not fix the limit, only
  // that something between nothing and the whole name is left.
  const std::string longName(40, 'n');
  struct Case {
    std::string reported;
    LONG type;
    const char* name;   // null: no name record
  };
  // A custom type needs the exact name, an opening parenthesis and a closing one at the end. The
  // name runs to the last parenthesis, so "Heavy (glossy)" keeps its own pair. Empty parentheses
  // still give type 13 but no name record, while a missing end or an extra letter falls to 28. An
  // empty expected name marks the case whose name is cut.
  const Case cases[] = {
      {"CUSTOM1(Heavy (glossy))", 13, "Heavy (glossy)"},
      {"CUSTOM1()", 13, nullptr},
      {"CUSTOM1(no end", 28, nullptr},
      {"CUSTOM1", 28, nullptr},
      {"CUSTOM1X", 28, nullptr},
      {"RECYCLED", 2, nullptr},
      {"CUSTOM1(" + longName + ")", 13, ""},
  };
  const std::string line = "tray 210400 297000 CUSTOM2(Heavy glossy)|";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    std::string script = kDeviceScript;
    script.replace(script.find(line), line.size(), "tray 210400 297000 " + c.reported + "|");
    Script(script);
    DeviceConfigResult* result = nullptr;
    ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
    EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6177)), c.type);
    const SettingValue* name = Find(result->trays, result->trayCount, 6401);
    EXPECT_EQ(name != nullptr, c.name != nullptr);
    if (name != nullptr && c.name != nullptr && *c.name != 0) {
      EXPECT_EQ(TextOf(name), U16(c.name, c.name + std::strlen(c.name)));
    }
    if (name != nullptr && c.name != nullptr && *c.name == 0) {
      // Cut to what the setting holds: it is stored whole and reads back as it is.
      const U16 cut = TextOf(name);
      // The three checks together say that the result is a real prefix: not empty, shorter than
      // the input, and made of the same letter throughout.
      EXPECT_GT(cut.size(), 0u);
      EXPECT_LT(cut.size(), longName.size());
      EXPECT_EQ(cut, U16(cut.size(), u'n'));
      void* printerData = PrinterData();
      ASSERT_EQ(ddm_SetSettingById(6401, nullptr, printerData, name->valueType, static_cast<LONG>(name->size),
                                   name->value),
                DDM_OK);
      EXPECT_EQ(StoredText(printerData, 6401), cut);
    }
    EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
  }
}

TEST_F(DevcfgClientTest, QuickModeTakesTheOptionsFromThePrinterData)
{
  // Facts 4357 = 4 and 4360 = 2 from the PrinterData: condition record 3 (4357 = 4 AND 4360 >= 2) maps tray
  // 2 to device tray 2 and 257 to device tray 1.
  void* printerData = PrinterData();
  // The script would report TrayUnitCount 2, which leads to another tray mapping. The value 4 set
  // here can reach the conditions only through the PrinterData, so the mapping checked below shows
  // which source was used.
  SetSetting(nullptr, 4357, 4, printerData);
  SetSetting(nullptr, 4360, 2, printerData);
  Script(kDeviceScript);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_QUICK, &result, u"192.0.2.10"), 1);
  EXPECT_EQ(result->networkAddress, nullptr);
  EXPECT_EQ(ValueOf(Find(result->options, result->optionCount, 4357)), 4);
  // Report 1 is tray 257 (A3), report 2 tray 2 (unknown dimensions).
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6148)), 8);
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6193)), 2970);
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6147)), 273);
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
  const auto log = Log();
  EXPECT_TRUE(HasLine(log, "set _QVWENR_Mode 3"));
  EXPECT_TRUE(HasLine(log, "set _QVWENR_EWSTryAddress 192.0.2.10"));
  // These two are set in quick mode. The address lookup test shows that a lookup with a stored
  // address does not set the timeout.
  EXPECT_TRUE(HasLine(log, "set _QVWENR_RetrTimeout 1"));
  EXPECT_TRUE(HasLine(log, "set _QVWENR_RetrRetries 0"));
  // The options come from the PrinterData in this mode, so the device must not be asked for them.
  EXPECT_FALSE(HasLine(log, "get TrayUnitCount 0"));
}

TEST_F(DevcfgClientTest, OrConditionsAndASideTrayOutsideItsPapers)
{
  // TrayUnitCount 3: condition record 2 (4357 = 1 OR 4357 = 3) maps 2, 257 and 261 to device trays 1, 2, 5.
  std::string script = WithValue(kDeviceScript, "TrayUnitCount", "value TrayUnitCount * 0 3\n");
  script += "tray 297000 420000 COATED|\n";   // report 5: A3, which tray 261 does not take, within its range
  Script(script);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  // Five reports with room for eight records each.
  ASSERT_EQ(result->trayCount, 40u);
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6147)), 8);    // A3 in tray 2
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6177)), 1);    // PLAIN
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6148)), 273);  // dimensions -1
  // 297.0 x 420.0 mm is a known paper that tray 261 does not accept. Its sides lie within the
  // tray's custom range, so the answer is the custom code 275 and not 273.
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6149)), 275);  // tray 261
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6179)), 28);   // no such paper type
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);
}

// ---- A model with the client's capabilities ----------------------------------------------------------------------

// The sample model with capability bits 31, 49, 54 and 57 on (and its second library name the first's).
class DevcfgCapsTest : public DevcfgClientTest {
 protected:
  // The model files have to be replaced before the base SetUp opens the sheet, because a sheet
  // opened earlier would already have read the sample model without these capability bits.
  void SetUp() override
  {
    for (const char* name : {"MIRELSMP.DDD", "MIRELSMP.DDL"}) {
      std::error_code ec;
      std::filesystem::copy_file(std::string(DEVCFG_CAPS_DIR) + name, driver_.Host() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << ec.message();
    }
    DevcfgClientTest::SetUp();
  }
  void SetText(WORD id, LPCWSTR text)
  {
    void* settings = nullptr;
    void* printerData = nullptr;
    ASSERT_TRUE(sheet_GetSettingsStores(page_, &settings, &printerData));
    // A text is handed over as a pointer in the value slot, with its size in bytes including the
    // terminator. This is the same form in which StoredText gets it back.
    BYTE slot[8] = {};
    std::memcpy(slot, &text, sizeof text);
    const LONG size = static_cast<LONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    ASSERT_EQ(ddm_SetSettingById(id, settings, printerData, DDM_WSTR, size, slot), DDM_OK) << id;
  }
};

TEST_F(DevcfgCapsTest, CommunityNameSnmpVersionAndSecondMedia)
{
  // Tracing starts before the community name is stored, so the whole life of the secret, from the
  // setting to the session, falls within the traced time.
  EnableTrace();
  SetText(ADC_ID_COMMUNITY_NAME, u"s3cr3t-stored");
  SetSetting(nullptr, ADC_ID_SNMP_VERSION, 2, PrinterData());
  // The stored and the device's community name differ, so the checks can tell which one went
  // where, yet both begin with the same letters, so a single search of the traces finds either.
  std::string script = std::string(kDeviceScript) +
                       "value _QVWENR_CommunityName * 0 s3cr3t-device\nvalue _QVWENR_SNMPVersion * 0 3\n";
  const std::string line = "tray 210400 297000 CUSTOM2(Heavy glossy)|";
  script.replace(script.find(line), line.size(), line + "USERMEDIA1(My film)");
  // 19 is the length of the searched text "tray -1 -1 CUSTOM2|" and must change with it.
  script.replace(script.find("tray -1 -1 CUSTOM2|"), 19, "tray -1 -1 CUSTOM2|USERMEDIA1");
  Script(script);
  DeviceConfigResult* result = nullptr;
  ASSERT_EQ(Retrieve(ADC_MODE_RETRIEVE, &result), 1);
  ASSERT_NE(result->communityName, nullptr);
  EXPECT_EQ(result->communityName->settingId, ADC_ID_COMMUNITY_NAME);
  EXPECT_EQ(TextOf(result->communityName), u"s3cr3t-device");
  ASSERT_NE(result->snmpVersion, nullptr);
  EXPECT_EQ(result->snmpVersion->settingId, ADC_ID_SNMP_VERSION);
  EXPECT_EQ(result->snmpVersion->valueType, DDM_BYTE);
  EXPECT_EQ(result->snmpVersion->size, 1u);
  EXPECT_EQ(ValueOf(result->snmpVersion), 3);
  // Tray 2: with bit 31 the orientation is 2 only when the first dimension is the larger; the second media is
  // a custom one with the user's name. Tray 257: the custom media's name alone matches it, without a name.
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6162)), 1);
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6297)), 11);
  EXPECT_EQ(TextOf(Find(result->trays, result->trayCount, 6411)), u"My film");
  EXPECT_EQ(ValueOf(Find(result->trays, result->trayCount, 6298)), 11);
  // The second media adds records but no room: it has to fit into the same eight per report.
  EXPECT_EQ(result->trayCount, 32u);
  EXPECT_EQ(adc_FreeRetrievalResult(result), 1);

  const auto log = Log();
  EXPECT_TRUE(HasLine(log, "set _QVWENR_CommunityName s3cr3t-stored"));
  EXPECT_TRUE(HasLine(log, "get _QVWENR_SNMPVersion 0"));
  EXPECT_FALSE(HasLine(log, "set _QVWENR_SNMPVersion 2"));   // mode 1 does not set it

  // An address lookup with a stored address hands over the stored SNMP version.
  WCHAR address[ADC_TEXT_CHARS] = {};
  ASSERT_EQ(adc_LookupNetworkAddress(page_, state_->driver, kPort, kDevice, kPrinter, u"192.0.2.99", address), 1);
  // The log still holds the retrieval before it, which was just shown not to set the version, so
  // this line can only come from the lookup.
  EXPECT_TRUE(HasLine(Log(), "set _QVWENR_SNMPVersion 2"));

  const std::string traces = TracesAndStop();
  // Finding an ordinary value proves that tracing was running. Without it the search for the
  // secret would also succeed on an empty trace.
  EXPECT_NE(traces.find("printer.example.test"), std::string::npos) << "the trace is written";
  EXPECT_EQ(traces.find("s3cr3t"), std::string::npos);
}

TEST_F(DevcfgCapsTest, WithoutTheStoredCommunityNameNoSessionOpens)
{
  Script(kDeviceScript);
  DeviceConfigResult* result = nullptr;
  // A window without settings cannot give setting 8212.
  EXPECT_EQ(adc_RetrieveDeviceConfiguration(nullptr, state_->driver, kPort, kDevice, kPrinter, PrinterData(), 0,
                                            nullptr, ADC_MODE_RETRIEVE, nullptr, &result),
            0);
  EXPECT_EQ(result, nullptr);
  // The community name is needed only after the device has been opened, so this failure has to go
  // through the close as well.
  EXPECT_TRUE(HasLine(Log(), "close"));
}

// ---- Sessions and the library ---------------------------------------------------------------------------------

TEST(DevcfgLibraryPath, OnlyABareFileNameOfTheDriverFolder)
{
  struct Case {
    const char16_t* name;
    int ok;
  };
  const Case cases[] = {
      {u"MIRELDC.DLL", 1},      {u"sub\\MIRELDC.DLL", 0}, {u"../MIRELDC.DLL", 0}, {u"..", 0},
      {u"C:MIRELDC.DLL", 0},    {u"\\\\host\\x.dll", 0},  {u"/tmp/x.so", 0},      {u"", 0},
      {u"x..dll", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    WCHAR path[64] = {};
    EXPECT_EQ(adc_JoinLibraryPath(u"C:\\drv\\", c.name, path, 64), c.ok);
    if (c.ok) {
      EXPECT_EQ(U16(path), U16(u"C:\\drv\\") + c.name);
    }
  }
  // The joined path needs 18 characters and a terminator. With room for 12 the call must refuse
  // and not hand back a shortened path, which would name another file.
  WCHAR small[12] = {};
  EXPECT_EQ(adc_JoinLibraryPath(u"C:\\drv\\", u"MIRELDC.DLL", small, 12), 0);
}

TEST_F(DevcfgClientTest, ASecondLibraryPathIsRefusedForTheProcess)
{
  Script(kDeviceScript);
  WCHAR path[MAX_PATH] = {};
  ASSERT_EQ(adc_GetLibraryPath(state_->driver, path, MAX_PATH), 1);
  EXPECT_EQ(U16(path), U16(PLAT_SPOOL_DRIVER_FOLDER) + u"\\MIRELDC.DLL");
  U16 other = U16(PLAT_SPOOL_DRIVER_FOLDER) + u"\\MIRELDC2.DLL";
  // The second library really exists, so the refusal below is due to the path and not to a missing
  // file.
  std::filesystem::copy_file(driver_.Host() + "/MIRELDC.so", driver_.Host() + "/MIRELDC2.so");

  auto request = [&](LPCWSTR library) { return Request(library); };
  // The first path of the process is this driver folder's library (set now, or by an earlier session).
  const DeviceConfigRequest first = request(path);
  DeviceConfigSession* session = OpenDeviceConfigSession(page_, &first, ADC_MODE_ADDRESS, nullptr);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(adc_CloseDeviceConfigSession(session), 1);

  // Sessions from two threads at once: the same path opens, the other is refused before it opens.
  std::atomic<int> ready{0};
  DeviceConfigSession* results[2] = {};
  const DeviceConfigRequest requests[2] = {request(path), request(other.c_str())};
  // Both threads wait for each other so that their opens overlap. The session of round 0 stays
  // open in `results` while the later rounds open and close others beside it. Each thread writes
  // its own element and the main thread reads after the joins, so the array needs no lock.
  auto run = [&](int i) {
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) {
      DeviceConfigSession* s = OpenDeviceConfigSession(nullptr, &requests[i], ADC_MODE_ADDRESS, nullptr);
      if (round == 0) results[i] = s;
      if (s != nullptr && round > 0) (void)adc_CloseDeviceConfigSession(s);
      // Thread 0 should never be refused, so it stops at its first null. For thread 1 a null is
      // the expected answer and it keeps trying.
      if (s == nullptr && i == 0) break;
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_NE(results[0], nullptr);
  EXPECT_EQ(results[1], nullptr);
  EXPECT_EQ(adc_CloseDeviceConfigSession(results[0]), 1);
  EXPECT_EQ(adc_CloseDeviceConfigSession(nullptr), 0);
}

TEST_F(DevcfgClientTest, DeviceValuesByKind)
{
  // The added lines cover a warning (status 8), a negative number, a text and a failing status
  // (9), one for each kind of answer checked below.
  Script(std::string(kDeviceScript) + "value Flag * 8 1\nvalue Count * 0 -5\nvalue Name * 0 abc\nvalue Bad * 9 1\n");
  DeviceConfigSession* s = OpenSession();
  ASSERT_NE(s, nullptr);
  DWORD number = 0;
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_BOOLEAN, s, u"Flag", 0, &number), 1);  // status 8 is success
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_INTEGER, s, u"Count", 0, &number), 1);
  // Signed values come through the same DWORD, so the caller has to convert back to LONG to see
  // -5.
  EXPECT_EQ(static_cast<LONG>(number), -5);
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_UINTEGER, s, u"Bad", 0, &number), 0);
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_INTEGER, s, u"Missing", 0, &number), 0);
  // 3 is not a kind the function knows, so it must fail although the attribute itself exists.
  EXPECT_EQ(adc_GetDeviceValue(3, s, u"Count", 0, &number), 0);
  WCHAR text[ADC_TEXT_CHARS] = {};
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_STRING, s, u"Name", 0, text), 1);
  EXPECT_EQ(U16(text), u"abc");
  EXPECT_EQ(adc_CloseDeviceConfigSession(s), 1);
}

TEST_F(DevcfgClientTest, TheCommunityNameIsNeverTraced)
{
  EnableTrace();
  Script(std::string(kDeviceScript) + "value _QVWENR_CommunityName * 0 s3cr3t-community\n");
  DeviceConfigSession* s = OpenSession();
  ASSERT_NE(s, nullptr);
  WCHAR text[ADC_TEXT_CHARS] = {};
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_STRING, s, u"_QVWENR_CommunityName", 0, text), 1);
  EXPECT_EQ(U16(text), u"s3cr3t-community");
  // This ordinary value goes through the same call as the secret. Finding it in the traces shows
  // that values read this way are traced, and that the missing community name is a deliberate
  // exception.
  EXPECT_EQ(adc_GetDeviceValue(ADC_VALUE_STRING, s, u"_QVWENR_NetworkAddress", 0, text), 1);
  EXPECT_EQ(adc_CloseDeviceConfigSession(s), 1);
  const std::string traces = TracesAndStop();
  EXPECT_NE(traces.find("printer.example.test"), std::string::npos) << "the trace is written";
  EXPECT_EQ(traces.find("s3cr3t"), std::string::npos);
}

// ---- Address and web page -----------------------------------------------------------------------------------------

TEST_F(DevcfgClientTest, AddressLookupTriesTheStoredAddressFirst)
{
  Script(kDeviceScript);
  WCHAR address[ADC_TEXT_CHARS] = {};
  ASSERT_EQ(adc_LookupNetworkAddress(page_, state_->driver, kPort, kDevice, kPrinter, u"192.0.2.99", address), 1);
  // The result is what the device reports, not the stored address that was used to reach it.
  EXPECT_EQ(U16(address), u"printer.example.test");
  const auto log = Log();
  EXPECT_TRUE(HasLine(log, "set _QVWENR_Mode 2"));
  EXPECT_TRUE(HasLine(log, "set _QVWENR_EWSTryAddress 192.0.2.99"));
  EXPECT_FALSE(HasLine(log, "set _QVWENR_RetrTimeout 1"));
  EXPECT_FALSE(HasLine(log, "get TrayUnitCount 0"));   // mode 2 maps nothing
  // With nowhere to put the answer the lookup fails.
  EXPECT_EQ(adc_LookupNetworkAddress(page_, state_->driver, kPort, kDevice, kPrinter, nullptr, nullptr), 0);
}

TEST(DevcfgWebPage, OnlyHostNamesAndIpLiteralsBecomeAddresses)
{
  struct Case {
    const char16_t* address;
    const char16_t* page;   // null: refused
  };
  // The device's text becomes part of an address that the shell will open, so it must be a bare
  // host. Text with a path, port, user, scheme, space or quote is refused instead of repaired. An
  // IPv6 literal gets its brackets from the function, so one that already has them is refused too.
  const Case cases[] = {
      {u"printer.example.test", u"http://printer.example.test/"},
      {u"PRN-01", u"http://PRN-01/"},
      {u"192.0.2.10", u"http://192.0.2.10/"},
      {u"fe80::1", u"http://[fe80::1]/"},
      {u"2001:db8:0:0:0:0:0:1", u"http://[2001:db8:0:0:0:0:0:1]/"},
      {u"::ffff:192.0.2.1", u"http://[::ffff:192.0.2.1]/"},
      {u"", nullptr},
      {u"printer.example.test/admin", nullptr},
      {u"printer.example.test:8080", nullptr},
      {u"user@printer", nullptr},
      {u"javascript:alert(1)", nullptr},
      {u"file://c/evil", nullptr},
      {u"a b", nullptr},
      {u"-printer", nullptr},
      {u"printer..test", nullptr},
      {u"fe80::1%eth0", nullptr},
      {u"1:2:3:4:5:6:7:8:9", nullptr},
      {u"1::2::3", nullptr},
      {u"[fe80::1]", nullptr},
      {u"\"onload", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address)));
    WCHAR page[80] = {};
    EXPECT_EQ(adc_BuildWebPageAddress(c.address, page, 80), c.page != nullptr ? 1 : 0);
    // A refusal also has to leave the buffer empty, so a caller that overlooks the return value
    // has nothing to open.
    EXPECT_EQ(U16(page), c.page != nullptr ? U16(c.page) : U16());
  }
  WCHAR tiny[8] = {};
  EXPECT_EQ(adc_BuildWebPageAddress(u"printer", tiny, 8), 0);
}

TEST_F(DevcfgClientTest, WebPageOpensOnlyAPlainAddress)
{
  Script(WithValue(kDeviceScript, "_QVWENR_NetworkAddress", "value _QVWENR_NetworkAddress * 0 fe80::1\n"));
  ASSERT_EQ(adc_OpenDeviceWebPage(page_), 1);
  ASSERT_EQ(plat_GetShellExecuteCount(), 1u);
  WCHAR verb[16] = {}, file[128] = {}, parameters[16] = {};
  int show = 0;
  ASSERT_TRUE(plat_GetShellExecute(0, verb, 16, file, 128, parameters, 16, &show));
  EXPECT_EQ(U16(verb), u"open");
  EXPECT_EQ(U16(file), u"http://[fe80::1]/");
  EXPECT_EQ(U16(parameters), u"");
  EXPECT_EQ(show, SW_SHOW);
  const auto log = Log();
  // The page gets only its window, so this shows that the port was taken from the sheet's state.
  // The comparison covers the start of the line because the device name and the rest follow.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("select IP_192.0.2.10|", 0) == 0; }));
  EXPECT_TRUE(HasLine(log, "set _QVWENR_Mode 2"));

  // A device that reports something other than a host opens nothing.
  Script(WithValue(kDeviceScript, "_QVWENR_NetworkAddress",
                   "value _QVWENR_NetworkAddress * 0 printer.example.test/../x?y=1\n"));
  EXPECT_EQ(adc_OpenDeviceWebPage(page_), 0);
  // The count is still the one launch from before, so the refused address never reached the shell.
  EXPECT_EQ(plat_GetShellExecuteCount(), 1u);
  // The shell's failure (32 or less) is a failure.
  Script(kDeviceScript);
  plat_SetShellExecuteAnswer(2);
  EXPECT_EQ(adc_OpenDeviceWebPage(page_), 0);
  // The shell succeeds again from here on, so the failure with a null window cannot be blamed on
  // it.
  plat_SetShellExecuteAnswer(42);
  EXPECT_EQ(adc_OpenDeviceWebPage(nullptr), 0);
}

// ---- User paper sizes -------------------------------------------------------------------------------------------------

TEST_F(DevcfgClientTest, UserPaperSizeEntries)
{
  void* printerData = PrinterData();
  DWORD index = 0;
  // With index 0 and no output pointers the call is a query and puts the number of entries into
  // `index`. The last check of this test shows that index 0 with outputs is refused, so entries
  // are counted from 1.
  EXPECT_EQ(adc_GetUserPaperSizeEntry(&index, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(index, 20u);
  // Widths start at setting 5889 and lengths twenty further on at 5909. Entry 1 therefore uses
  // 5889 and 5909, and entry 20 has its width in 5889 + 19 = 5908.
  SetSetting(nullptr, 5889, 1000, printerData);
  SetSetting(nullptr, 5909, 2000, printerData);
  SetSetting(nullptr, 5908, 1500, printerData);
  WORD code = 0;
  DWORD width = 0, length = 0;
  const WCHAR* name = nullptr;
  index = 1;
  ASSERT_EQ(adc_GetUserPaperSizeEntry(&index, printerData, &code, &width, &length, &name), 1);
  EXPECT_EQ(code, 262);
  EXPECT_EQ(width, 1000u);
  EXPECT_EQ(length, 2000u);
  ASSERT_NE(name, nullptr);
  index = 20;
  ASSERT_EQ(adc_GetUserPaperSizeEntry(&index, printerData, &code, &width, &length, &name), 1);
  // Entry 1 has code 262, so counting on would give 281 for entry 20. The codes do not run without
  // a gap, and code that derives one from the index by adding must not be used here.
  EXPECT_EQ(code, 301);
  EXPECT_EQ(width, 1500u);
  for (DWORD bad : {21u, 0xFFFFFFFFu}) {
    index = bad;
    EXPECT_EQ(adc_GetUserPaperSizeEntry(&index, printerData, &code, &width, &length, &name), 0);
  }
  index = 0;
  EXPECT_EQ(adc_GetUserPaperSizeEntry(&index, printerData, &code, &width, &length, &name), 0);
}

// ---- Rules without a device ---------------------------------------------------------------------------------------

TEST(DevcfgSizeRule, PapersToleranceUserSizesAndTheCustomRange)
{
  // Papers and user sizes are in tenths of a millimetre while the reported sides are in
  // thousandths, so 2100 stands against 210000. Paper 262 is known but not in the tray's accepted
  // list, which is why a sheet of 210.4 mm resolves to A4 (9) and not to 262.
  const DeviceModelPaper papers[] = {{9, 2100, 2970}, {8, 2970, 4200}, {262, 2104, 2970}, {11, 1480, 2100}};
  const WORD accepted[] = {9, 11};
  // The range means a shorter side from 90.0 to 297.0 mm and a longer side from 148.0 to 432.0 mm.
  // 95 x 150 mm lies inside it, and 80 x 150 mm fails on the shorter side.
  const DeviceModelTray tray{261, 3, 900, 1480, 2970, 4320, accepted, 2};
  const DeviceUserPaperSize users[] = {{263, 1000, 1500}, {264, 2970, 4200}};
  struct Case {
    const char* name;
    LONG shorter, longer;
    WORD code;
  };
  // The order of the rules is accepted papers, then user sizes, then the custom range (275), and
  // 273 when nothing fits. The tolerance includes its limit: 147000 is exactly 1000 below A5 and
  // matches, while 146999 is 1001 below and falls through to the custom range.
  const Case cases[] = {
      {"unknown dimensions", -1, -1, 273},
      {"one unknown dimension", 210000, -1, 273},
      {"exactly A4", 210000, 297000, 9},
      {"0.4 mm wider than A4", 210400, 297000, 9},
      {"1 mm narrower than A5", 147000, 210000, 11},
      {"just over 1 mm off A5", 146999, 210000, 275},
      {"A3 not taken by the tray: a user size of that size", 297000, 420000, 264},
      {"a user size within 1 mm", 100500, 149500, 263},
      {"within the custom range", 95000, 150000, 275},
      {"outside the custom range", 80000, 150000, 273},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(adc_ResolveTrayPaperSize(&tray, papers, 4, c.shorter, c.longer, 2, users), c.code);
  }
  // A3 not taken and no user size: the custom range decides.
  EXPECT_EQ(adc_ResolveTrayPaperSize(&tray, papers, 4, 297000, 420000, 0, nullptr), 275);
}

// A condition list of the sample's form: {setting, type, operator, constant or none, link}.
struct Cond {
  WORD id;
  WORD type;
  BYTE op;
  LONG constant;
  BYTE link;
  bool present = true;
};

MdbConditionList MakeList(std::initializer_list<Cond> conditions)
{
  MdbConditionList list;
  list.type = 23;
  for (const Cond& c : conditions) {
    MdbCondition m;
    m.kind = 521;
    m.settingId = c.id;
    // The comparison goes into matchMode, and the field called op takes the link to the next
    // condition. Swapping the two would still compile.
    m.matchMode = c.op;
    m.op = c.link;
    m.value.type = c.type;
    if (c.present) {
      // The constant takes the width of its type, and the copy below takes the low bytes of the
      // LONG, which come first in little-endian order.
      const int width = c.type == DDM_BYTE ? 1 : (c.type == 2 || c.type == 3) ? 2 : 4;
      m.value.size = static_cast<DWORD>(width);
      m.value.bytes.resize(static_cast<size_t>(width));
      std::memcpy(m.value.bytes.data(), &c.constant, static_cast<size_t>(width));
    }
    list.conditions.push_back(m);
  }
  return list;
}

// All four bytes of the value are written whatever the size. The size tells the evaluator how many
// of them count, so a two-byte -1 is read as 0xFFFF with its type deciding the sign.
SettingValue Fact(WORD id, WORD type, DWORD size, LONG value)
{
  SettingValue v{};
  v.settingId = id;
  v.valueType = type;
  v.size = size;
  std::memcpy(v.value, &value, sizeof value);
  return v;
}

TEST(DevcfgConditions, LinksOperatorsAndTypes)
{
  constexpr WORD A = 4357, B = 4360, S = 100, U = 101;
  struct Case {
    const char* name;
    MdbConditionList list;
    LONG a, b;
    int answer;
  };
  // A positive answer is more than a yes: in these cases it is the number of AND terms in the
  // group that held, so one condition or an OR gives 1 and two AND terms give 2. 0 means that no
  // group held, and -1 that the list could not be evaluated.
  const Case cases[] = {
      {"an empty list holds", MakeList({}), 0, 0, 1},
      {"single condition true", MakeList({{A, 8, 1, 2, 3}}), 2, 0, 1},
      {"single condition false", MakeList({{A, 8, 1, 2, 3}}), 3, 0, 0},
      {"OR: the first holds", MakeList({{A, 8, 1, 1, 2}, {A, 8, 1, 3, 3}}), 1, 0, 1},
      {"OR: the second holds", MakeList({{A, 8, 1, 1, 2}, {A, 8, 1, 3, 3}}), 3, 0, 1},
      {"OR: neither", MakeList({{A, 8, 1, 1, 2}, {A, 8, 1, 3, 3}}), 2, 0, 0},
      {"AND: both", MakeList({{A, 8, 1, 4, 1}, {B, 8, 6, 2, 3}}), 4, 2, 2},
      {"AND: the second fails", MakeList({{A, 8, 1, 4, 1}, {B, 8, 6, 2, 3}}), 4, 1, 0},
      {"AND: the first fails", MakeList({{A, 8, 1, 4, 1}, {B, 8, 6, 2, 3}}), 3, 2, 0},
      {"a failed group gives way to the next", MakeList({{A, 8, 1, 1, 3}, {A, 8, 1, 2, 4}}), 2, 0, 1},
      {"OR then AND", MakeList({{A, 8, 1, 1, 2}, {A, 8, 1, 2, 1}, {B, 8, 5, 0, 3}}), 1, 1, 2},
      {"not equal", MakeList({{A, 8, 2, 1, 3}}), 2, 0, 1},
      {"less, unsigned byte", MakeList({{A, 8, 3, 5, 3}}), 4, 0, 1},
      {"operators 7 and 12 compare equal", MakeList({{A, 8, 7, 4, 1}, {A, 8, 12, 4, 3}}), 4, 0, 2},
      {"no constant is false", MakeList({{A, 8, 1, 0, 3, false}}), 0, 0, 0},
      {"signed short: -1 < 1", MakeList({{S, 2, 3, 1, 3}}), 0, 0, 1},
      {"unsigned short: 0xFFFF is not < 1", MakeList({{U, 3, 3, 1, 3}}), 0, 0, 0},
      {"operator 0 is an error", MakeList({{A, 8, 0, 1, 3}}), 1, 0, -1},
      {"operator 9 is an error", MakeList({{A, 8, 9, 1, 3}}), 1, 0, -1},
      {"operator 13 is an error", MakeList({{A, 8, 13, 1, 3}}), 1, 0, -1},
      {"a type other than the option's is an error", MakeList({{A, 3, 1, 1, 3}}), 1, 0, -1},
      {"a missing option is an error", MakeList({{999, 8, 1, 1, 3}}), 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The facts S and U have the same sixteen bits and differ only in type. That the first is less
    // than 1 and the second is not must therefore come from the type.
    const SettingValue facts[] = {Fact(A, 8, 1, c.a), Fact(B, 8, 1, c.b), Fact(S, 2, 2, -1), Fact(U, 3, 2, 0xFFFF)};
    EXPECT_EQ(EvaluateTrayConditions(&c.list, facts, 4), c.answer);
  }
  const MdbConditionList one = MakeList({{A, 8, 1, 2, 3}});
  // The list itself is sound here, so the error comes from having no options to compare with. This
  // is the opposite of an empty list with options, which holds.
  EXPECT_EQ(EvaluateTrayConditions(&one, nullptr, 0), -1);   // an empty option list
  EXPECT_EQ(EvaluateTrayConditions(nullptr, nullptr, 0), -1);

  // Booleans and texts allow only equality and inequality.
  const MdbConditionList boolLess = MakeList({{A, 1, 3, 1, 3}});
  const SettingValue boolFact[] = {Fact(A, 1, 4, 1)};
  EXPECT_EQ(EvaluateTrayConditions(&boolLess, boolFact, 1), -1);
  // A text constant lives in the `text` member and not in the bytes, so the list is made without
  // bytes and completed by hand.
  MdbConditionList text = MakeList({{A, 6, 1, 0, 3, false}});
  // The condition counts its text in characters, seven and a terminator, while the fact below
  // gives 16 because its size is in bytes.
  text.conditions[0].value.size = 8;
  text.conditions[0].value.text = u"BOOKLET";
  const WCHAR* value = u"BOOKLET";
  SettingValue textFact{};
  textFact.settingId = A;
  textFact.valueType = 6;
  textFact.size = 16;
  std::memcpy(textFact.value, &value, sizeof value);
  EXPECT_EQ(EvaluateTrayConditions(&text, &textFact, 1), 1);
  value = u"SADDLE";
  // Only the pointer in the record changes. Type and size stay as they were, so the different
  // answer comes from the text alone.
  std::memcpy(textFact.value, &value, sizeof value);
  EXPECT_EQ(EvaluateTrayConditions(&text, &textFact, 1), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
}  // namespace uitest
