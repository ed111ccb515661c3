// Document events on the sample printer: the hand-over DEVMODE field by field for the DEVMODEs applications
// pass, the event table, the job state's life with several DCs, and the colour rule on Windows 7 and 8.
#include <array>
#include <cstdio>

#include "settings/paper_margins.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "settings/driver_context.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/document_events.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::At;
using uitest::SettingOf;

constexpr WORD kIdCopies = 12;
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdColorMode = 270;
constexpr WORD kIdMarginsOn = 387;
constexpr WORD kIdMarginsPerUser = 463;

class DocumentEvents : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "") << "build the driver files first";
    ASSERT_TRUE(module_.Ready());
  }
  void TearDown() override
  {
    EndDcs();
    plat_ResetOsVersion();
    sys_ResetLocaleCachesForTest();
  }

  int Event(int code, void* input = nullptr, ULONG inputSize = 0, void* output = nullptr, ULONG outputSize = 0)
  {
    return DrvDocumentEvent(driver_.Printer(), nullptr, code, inputSize, input, outputSize, output);
  }
  // CREATEDCPRE with the application's DEVMODE; the hand-over is freed and the DC deleted at the end.
  DEVMODEW* CreateDc(DEVMODEW* application, int* answer = nullptr)
  {
    DOCEVENT_CREATEDCPRE create{nullptr, nullptr, application, FALSE};
    DEVMODEW* out = nullptr;
    const int r = Event(DOCUMENTEVENT_CREATEDCPRE, &create, sizeof create, &out, sizeof out);
    if (answer != nullptr) *answer = r;
    if (r == 1) handed_.push_back(out);
    return r == 1 ? out : nullptr;
  }
  // Frees the hand-overs and deletes the DCs: the state and its model context go with the last one.
  void EndDcs()
  {
    for (DEVMODEW* d : handed_) EXPECT_EQ(Event(DOCUMENTEVENT_CREATEDCPOST, &d, sizeof d), 1);
    for (size_t i = 0; i < handed_.size(); ++i) EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 1);
    handed_.clear();
  }
  void SetWindows(DWORD major, DWORD minor)
  {
    plat_SetOsVersion(major, minor, 9200, 2);
    sys_ResetLocaleCachesForTest();
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
  std::vector<DEVMODEW*> handed_;
};

// An application's public DEVMODE of another driver, with `extra` private bytes of its own behind it.
struct ForeignDevmode {
  std::vector<BYTE> bytes;
  explicit ForeignDevmode(WORD extra, DWORD fields, SHORT orientation, SHORT copies, SHORT color = 0)
  {
    bytes.assign(kPublicDevmodeSize + extra, 0xCC);
    DEVMODEW d{};
    std::memcpy(d.dmDeviceName, u"Other printer", 28);
    d.dmSpecVersion = DM_SPECVERSION;
    d.dmDriverVersion = 0x0100;
    d.dmSize = kPublicDevmodeSize;
    d.dmDriverExtra = extra;
    d.dmFields = fields;
    d.dmOrientation = orientation;
    d.dmCopies = copies;
    d.dmColor = color;
    std::memcpy(bytes.data(), &d, sizeof d);
  }
  DEVMODEW* Get() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
};

// The fixed frame of every hand-over.
void ExpectHandoverFrame(const DEVMODEW* handover)
{
  const auto* b = reinterpret_cast<const BYTE*>(handover);
  EXPECT_EQ(At<WORD>(b, 64), DM_SPECVERSION);                  // dmSpecVersion
  EXPECT_EQ(At<WORD>(b, 68), kPublicDevmodeSize);              // dmSize
  EXPECT_EQ(At<WORD>(b, 70), kHandoverDriverExtra);            // dmDriverExtra: all but the public part
  EXPECT_EQ(At<WORD>(b, 220), kDriverVersion);                 // private part: this driver's
  EXPECT_EQ(At<WORD>(b, 222), kFormatVersion);
  EXPECT_EQ(At<WORD>(b, 5848), DOC_HANDOVER_MARKER);
  EXPECT_EQ(At<WORD>(b, 5862), 0);                             // padding
  EXPECT_LE(At<DWORD>(b, 5864), 1u);                           // forms database in use
}

// The first offset where two byte runs differ, with both sides around it; empty when they agree.
std::string FirstDifference(const BYTE* actual, const BYTE* expected, size_t from, size_t to)
{
  for (size_t i = from; i < to; ++i) {
    if (actual[i] == expected[i]) continue;
    char line[128];
    std::snprintf(line, sizeof line, "offset %zu: %02X, expected %02X", i, actual[i], expected[i]);
    return line;
  }
  return {};
}

// Without an application DEVMODE the hand-over is the printer's DEVMODE as the merge without user interface
// gives it, with the hand-over's dmDriverExtra, no extension settings and the trailer of the sample printer.
TEST_F(DocumentEvents, DefaultHandoverByteByByte)
{
  std::vector<BYTE> expected(DOC_HANDOVER_BYTES, 0);
  ASSERT_EQ(DrvDocumentProperties(nullptr, driver_.Printer(), nullptr, reinterpret_cast<DEVMODEW*>(expected.data()),
                                  nullptr, DM_COPY),
            1);
  const WORD extra = kHandoverDriverExtra;
  std::memcpy(expected.data() + 70, &extra, 2);                        // dmDriverExtra
  const WORD marker = DOC_HANDOVER_MARKER;
  std::memcpy(expected.data() + 5848, &marker, 2);                     // marker; margins zero (387 off)
  const DWORD forms = 0;                                               // setting 5201 of the sample is off
  std::memcpy(expected.data() + 5864, &forms, 4);                      // colour mode not enforced: 0 at 5868
  DEVMODEW* handover = CreateDc(nullptr);
  ASSERT_NE(handover, nullptr);
  const auto* actual = reinterpret_cast<const BYTE*>(handover);
  EXPECT_EQ(FirstDifference(actual, expected.data(), 0, kDriverDevmodeSize), "");
  EXPECT_EQ(FirstDifference(actual, expected.data(), kDriverDevmodeSize, kSettingsRecordSize), "");
  EXPECT_EQ(FirstDifference(actual, expected.data(), kSettingsRecordSize, DOC_HANDOVER_BYTES), "");
}

TEST_F(DocumentEvents, HandoverCarriesTheSettingsOfEveryKindOfApplicationDevmode)
{
  DEVMODEW* defaults = CreateDc(nullptr);
  ASSERT_NE(defaults, nullptr);
  ExpectHandoverFrame(defaults);
  const LONG defaultCopies = SettingOf(defaults, kIdCopies);
  const LONG defaultOrientation = SettingOf(defaults, kIdOrientation);
  ASSERT_NE(defaultOrientation, 2);

  // The hand-over passed back: merged into a new hand-over like any other DEVMODE, never handed through.
  std::vector<BYTE> passedBack(reinterpret_cast<BYTE*>(defaults), reinterpret_cast<BYTE*>(defaults) + 5872);
  uitest::SetSetting(passedBack.data(), kIdCopies, 7);
  ForeignDevmode foreign(24, DM_ORIENTATION | DM_COPIES, 2, 3);
  ForeignDevmode publicOnly(0, DM_COPIES, 0, 5);

  struct Case {
    const char* name;
    DEVMODEW* application;
    LONG copies;
    LONG orientation;
  };
  const Case cases[] = {
      {"foreign with a private part", foreign.Get(), 3, 2},
      {"public only", publicOnly.Get(), 5, defaultOrientation},
      {"hand-over passed back", reinterpret_cast<DEVMODEW*>(passedBack.data()), 7, defaultOrientation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW* handover = CreateDc(c.application);
    ASSERT_NE(handover, nullptr);
    EXPECT_NE(handover, c.application);
    ExpectHandoverFrame(handover);
    EXPECT_EQ(SettingOf(handover, kIdCopies), c.copies);
    EXPECT_EQ(SettingOf(handover, kIdOrientation), c.orientation);
    // Bytes of the other driver's private part never reach ours.
    EXPECT_NE(At<WORD>(reinterpret_cast<BYTE*>(handover), 224), 0xCCCC);
  }
  EXPECT_EQ(defaultCopies, SettingOf(defaults, kIdCopies));
}

TEST_F(DocumentEvents, EnforcedColourModeWinsAndIsFlagged)
{
  struct Case {
    const char* line;
    DWORD flag;
    LONG colorMode;
  };
  for (const Case& c : {Case{"ColorMode.default=auto_color", 0, -1}, Case{"ColorMode.enforced=gray", 1, 1}}) {
    SCOPED_TRACE(c.line);
    driver_.WriteConfig("", "ColorMode.default=auto_color", c.line);
    ForeignDevmode colour(0, DM_COLOR, 0, 1, 2);
    DEVMODEW* handover = CreateDc(colour.Get());
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(At<DWORD>(reinterpret_cast<BYTE*>(handover), 5868), c.flag);
    if (c.colorMode >= 0) {
      EXPECT_EQ(SettingOf(handover, kIdColorMode), c.colorMode);
    }
    EndDcs();
  }
}

TEST_F(DocumentEvents, HandoverMarginsComeFromTheStoredPaperMargins)
{
  DEVMODEW* defaults = CreateDc(nullptr);
  ASSERT_NE(defaults, nullptr);
  using Margins = std::array<BYTE, 12>;
  EXPECT_EQ(At<Margins>(reinterpret_cast<BYTE*>(defaults), 5850), Margins{}) << "zero while setting 387 is off";

  std::vector<BYTE> own(reinterpret_cast<BYTE*>(defaults), reinterpret_cast<BYTE*>(defaults) + 5872);
  uitest::SetSetting(own.data(), kIdMarginsOn, 1);
  uitest::SetSetting(own.data(), kIdMarginsPerUser, 0);
  const SHORT paperSize = reinterpret_cast<DEVMODEW*>(own.data())->dmPaperSize;
  std::vector<BYTE> printerData(kPrinterDataSize);
  WORD paperId = 0;
  {
    DriverContext* context = mdb_OpenDriverContext(driver_.Printer());
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(store_LoadPrinterData(driver_.Printer(), printerData.data(), context), 1);
    (void)mdb_CloseDriverContext(context);
  }
  ASSERT_EQ(cfg_PaperIdFromFormIndex(driver_.Printer(), own.data(), printerData.data(), paperSize, &paperId), 1);
  // Stored order m0..m3; the hand-over gives left, right, top, bottom = m2, m3, m0, m1.
  PaperMarginEntry entry{paperId, 0, {10, 20, 30, 40}};
  PaperMarginList list{&entry, sizeof entry, 1};
  ASSERT_EQ(store_SavePaperMargins(driver_.Printer(), &list), 1);

  DEVMODEW* handover = CreateDc(reinterpret_cast<DEVMODEW*>(own.data()));
  ASSERT_NE(handover, nullptr);
  const auto* b = reinterpret_cast<const BYTE*>(handover);
  EXPECT_EQ(At<SHORT>(b, 5850), paperSize);
  EXPECT_EQ(At<SHORT>(b, 5852), static_cast<SHORT>(paperId));
  EXPECT_EQ(At<SHORT>(b, 5854), 30);
  EXPECT_EQ(At<SHORT>(b, 5856), 40);
  EXPECT_EQ(At<SHORT>(b, 5858), 10);
  EXPECT_EQ(At<SHORT>(b, 5860), 20);
}

// The paper-source rule: a printer whose defaults keep their output tray (setting 1359) and name one of trays 2-11
// keeps it against an application's tray 1, 23 or 2-11, and its output-tray choice (331) goes back to 0.
TEST_F(DocumentEvents, PrinterDefaultsKeepTheirOutputTray)
{
  constexpr WORD kIdKeepTray = 1359;
  constexpr WORD kIdOutputTray = 266;
  constexpr WORD kIdTrayChoice = 331;
  struct Case {
    const char* name;
    LONG keep;
    LONG defaultTray;
    LONG appTray;
    LONG tray;
    LONG choice;
  };
  const Case cases[] = {
      {"tray 23 asked, default 5 kept", 1, 5, 23, 5, 0},
      {"tray 1 asked, default 11 kept", 1, 11, 1, 11, 0},
      {"tray 3 asked, default 2 kept", 1, 2, 3, 2, 0},
      {"tray 12 asked: not one of the rule's trays", 1, 5, 12, 12, 2},
      {"default 12: not one of the rule's trays", 1, 12, 23, 23, 2},
      {"the rule off", 0, 5, 23, 23, 2},
  };
  std::vector<BYTE> base(DOC_HANDOVER_BYTES, 0);
  ASSERT_EQ(DrvDocumentProperties(nullptr, driver_.Printer(), nullptr, reinterpret_cast<DEVMODEW*>(base.data()),
                                  nullptr, DM_COPY),
            1);
  DWORD needed = 0;
  (void)GetPrinterW(driver_.Printer(), 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed, 0);
  ASSERT_TRUE(GetPrinterW(driver_.Printer(), 2, info.data(), needed, &needed));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> defaults = base;
    uitest::SetSetting(defaults.data(), kIdKeepTray, c.keep);
    uitest::SetSetting(defaults.data(), kIdOutputTray, c.defaultTray);
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(defaults.data());
    ASSERT_TRUE(SetPrinterW(driver_.Printer(), 2, info.data(), 0));
    std::vector<BYTE> application = base;
    uitest::SetSetting(application.data(), kIdOutputTray, c.appTray);
    uitest::SetSetting(application.data(), kIdTrayChoice, 2);
    DEVMODEW* handover = CreateDc(reinterpret_cast<DEVMODEW*>(application.data()));
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(SettingOf(handover, kIdOutputTray), c.tray);
    EXPECT_EQ(SettingOf(handover, kIdTrayChoice), c.choice);
    EndDcs();
  }
}

// From Windows 8 on an application's monochrome request turns ColorMode to 1; on Windows 7 it does not.
TEST_F(DocumentEvents, MonochromeRequestFollowsTheWindowsVersion)
{
  DEVMODEW* defaults = CreateDc(nullptr);
  ASSERT_NE(defaults, nullptr);
  const LONG defaultMode = SettingOf(defaults, kIdColorMode);
  ASSERT_NE(defaultMode, 1) << "the sample's default colour mode is colour";
  struct Case {
    DWORD minor;
    LONG expected;
  };
  for (const Case& c : {Case{1, defaultMode}, Case{2, 1}}) {
    SCOPED_TRACE(c.minor);
    SetWindows(6, c.minor);
    ForeignDevmode mono(0, DM_COLOR, 0, 1, 1);
    DEVMODEW* handover = CreateDc(mono.Get());
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(SettingOf(handover, kIdColorMode), c.expected);
  }
}

TEST_F(DocumentEvents, EventTable)
{
  ASSERT_NE(CreateDc(nullptr), nullptr);
  struct Case {
    int code;
    int expected;
  };
  // Codes 6-8 and 13 need the DC the event names (the pages and the hand-over have tests of their own) and fail
  // without one; 9, 11 and 12 are never handled.
  for (const Case& c : {Case{DOCUMENTEVENT_STARTPAGE, -1},
                        Case{DOCUMENTEVENT_ENDPAGE, -1}, Case{DOCUMENTEVENT_ENDDOC, -1}, Case{DOCUMENTEVENT_ABORTDOC, 0},
                        Case{DOCUMENTEVENT_ESCAPE, 0}, Case{DOCUMENTEVENT_ENDDOCPOST, 0},
                        Case{DOCUMENTEVENT_STARTDOCPOST, -1}, Case{99, 0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Event(c.code), c.expected);
  }
  EXPECT_EQ(DrvDocumentEvent(nullptr, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr), -1);
  DOCEVENT_CREATEDCPRE create{};
  EXPECT_EQ(Event(DOCUMENTEVENT_CREATEDCPRE, &create, sizeof create, nullptr, 0), -1) << "nowhere to answer";
  // A printer handle without a state: DELETEDC has nothing to do.
  HANDLE other = reinterpret_cast<HANDLE>(0x5150);
  EXPECT_EQ(DrvDocumentEvent(other, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(doc_FindJobState(other), nullptr);
}

TEST_F(DocumentEvents, ResetAnswersANewHandoverAndKeepsTheState)
{
  ASSERT_NE(CreateDc(nullptr), nullptr);
  DocumentJobState* state = doc_FindJobState(driver_.Printer());
  ForeignDevmode reset(0, DM_COPIES, 0, 4);
  DEVMODEW* application = reset.Get();
  DEVMODEW* handover = nullptr;
  ASSERT_EQ(Event(DOCUMENTEVENT_RESETDCPRE, &application, sizeof application, &handover, sizeof handover), 1);
  ASSERT_NE(handover, nullptr);
  EXPECT_EQ(SettingOf(handover, kIdCopies), 4);
  // No document has started: the new PDEV has nothing to receive yet.
  EXPECT_EQ(Event(DOCUMENTEVENT_RESETDCPOST, &handover, sizeof handover), 1);
  EXPECT_EQ(doc_FindJobState(driver_.Printer()), state);
}

// Two DCs on one printer handle share one state, which stays until the last of them is deleted.
TEST_F(DocumentEvents, StateLivesUntilTheLastDcOfItsHandle)
{
  DEVMODEW* first = CreateDc(nullptr);
  DEVMODEW* second = CreateDc(nullptr);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  DocumentJobState* state = doc_FindJobState(driver_.Printer());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->dcCount, 2u);
  EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 1);
  EXPECT_EQ(doc_FindJobState(driver_.Printer()), state);
  EXPECT_EQ(Event(DOCUMENTEVENT_DELETEDC), 1);
  EXPECT_EQ(doc_FindJobState(driver_.Printer()), nullptr);
  // The hand-overs are still the caller's to free.
  for (DEVMODEW* d : handed_) EXPECT_EQ(Event(DOCUMENTEVENT_CREATEDCPOST, &d, sizeof d), 1);
  handed_.clear();
}

// A CREATEDCPRE that fails leaves no state behind: its DC is never made, so no DELETEDC would come.
TEST_F(DocumentEvents, FailedCreationLeavesNoState)
{
  driver_.WriteConfig("");
  ASSERT_TRUE(plat_DeletePrinter(uitest::kPrinter));
  int answer = 0;
  EXPECT_EQ(CreateDc(nullptr, &answer), nullptr);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(doc_FindJobState(driver_.Printer()), nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
