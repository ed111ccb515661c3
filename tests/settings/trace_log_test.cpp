// Tests of the trace log: configuration, line formats and limits, dumps, file handling and concurrent writers.
#include "settings/trace_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/model_config.h"
#include "settings/process_services.h"
#include "settings/services_fixture.h"
#include "win/files.h"
#include "win/module.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

constexpr const char16_t* kDriverModule = u"C:\\drv\\mirelpu.dll";
constexpr const char16_t* kConfig = u"C:\\drv\\mirel.cfg";
// Trace file of TraceDll::PrintUi, the DLL chosen in SetUp. Tests that pick another DLL have to
// look for another file name.
constexpr const char16_t* kTraceFile = u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000\\DDI_PRNUI_TRACE_LOG.txt";

class TraceLogTest : public svc_test::DriverModuleTest {
 protected:
  void SetUp() override
  {
    LoadDriverModule(kDriverModule);
    trc_SetTraceDll(TraceDll::PrintUi);
  }
  // Writes the configuration and makes the trace read it again. The trace file is not removed, so
  // lines written under an earlier configuration in the same test stay in what Trace() returns.
  void Configure(const std::string& text)
  {
    WriteConfig(text);
    (void)trc_ReloadSettings();
  }
  std::string Trace() const { return svc_test::ReadFile(root_.Host(kTraceFile)); }
  bool TraceExists() const { return std::filesystem::exists(root_.Host(kTraceFile)); }
};

TEST_F(TraceLogTest, ReadsTheMaskAndExtraIds)
{
  struct Case {
    const char* name;
    std::string config;
    int loaded;
    DWORD mask;
    std::vector<WORD> ids;
  };
  // The value may have at most 10 characters, just enough for "0x80000003"; the 11-character value
  // is refused even though its number is 3. Extra ids keep their order in the file and drop
  // repeats, so 270 and 0x10E give one entry. 70000 does not fit a WORD and is skipped.
  const Case cases[] = {
      {"decimal mask", "[LOG]\nLog=3\n", 1, 3, {}},
      {"hex mask with debugger bit", "[LOG]\nLog=0x80000003\n", 1, 0x80000003u, {}},
      {"eleven characters turn tracing off", "[LOG]\nLog=00000000003\n", 0, 0, {}},
      {"not a number", "[LOG]\nLog=3x\n", 0, 0, {}},
      {"missing key is 0", "[LOG]\nOther=1\n", 1, 0, {}},
      {"same id twice in two notations", "[LOG]\nLog=1\nLOGOUT.DDMID=270\nLOGOUT.DDMID=0x10E\n", 1, 1, {270}},
      {"key ignores case, bad values skipped",
       "[LOG]\nLog=1\nlogout.ddmid=5\nLOGOUT.DDMID=zz\nLOGOUT.DDMID=\nLOGOUT.DDMID=70000\nLOGOUT.DDMID=0x9\n", 1, 1,
       {5, 9}},
      {"other sections are not read", "[X]\nLog=3\n[LOG]\nLog=1\n[Y]\nLOGOUT.DDMID=7\n", 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the file directly and calls trc_LoadSettings, because Configure discards the result
    // that is checked here.
    svc_test::WriteFile(root_.Host(kConfig), std::vector<BYTE>(c.config.begin(), c.config.end()));
    EXPECT_EQ(trc_LoadSettings(), c.loaded);
    EXPECT_EQ(trc_GetMask(), c.mask);
    if (c.loaded == 1) {
      // The list is given its full size for the call and then cut to the returned count, so the
      // comparison also checks how many ids were stored.
      std::vector<WORD> ids(TRC_MAX_EXTRA_IDS);
      ids.resize(static_cast<size_t>(trc_GetExtraIds(ids.data(), TRC_MAX_EXTRA_IDS)));
      EXPECT_EQ(ids, c.ids);
    }
  }
  std::filesystem::remove(root_.Host(kConfig));
  EXPECT_EQ(trc_LoadSettings(), 1);  // a missing file gives the default "0"
  EXPECT_EQ(trc_GetMask(), 0u);
  EXPECT_EQ(trc_IsEnabled(), 0);
}

TEST_F(TraceLogTest, HostileConfigurationIsSurvived)
{
  // An overlong value, bytes outside ASCII and a line of 5000 equals signs stand before the last
  // id. Reading 12 shows that the parser finds the next line again after each of them.
  std::string config = "[LOG]\nLog=0x3\nLOGOUT.DDMID=" + std::string(20000, '9') + "\n";
  config += "LOGOUT.DDMID=\x82\xA0\xFF\n" + std::string(5000, '=') + "\nLOGOUT.DDMID=12\n";
  Configure(config);
  EXPECT_EQ(trc_GetMask(), 3u);
  std::vector<WORD> ids(TRC_MAX_EXTRA_IDS);
  ids.resize(static_cast<size_t>(trc_GetExtraIds(ids.data(), TRC_MAX_EXTRA_IDS)));
  EXPECT_EQ(ids, std::vector<WORD>({12}));
  // A configuration cut at every length still loads or turns tracing off, never more.
  const std::string good = "[LOG]\nLog=0x13\nLOGOUT.DDMID=270\n";
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    SCOPED_TRACE(cut);
    svc_test::WriteFile(root_.Host(kConfig), std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(cut)));
    (void)trc_LoadSettings();
    // These are the values a cut can leave: "0x1" reads as 1, the full "0x13" as 0x13, and shorter
    // cuts give 0.
    EXPECT_TRUE(trc_GetMask() == 0 || trc_GetMask() == 1 || trc_GetMask() == 0x13);
  }
}

TEST_F(TraceLogTest, AtMost256ExtraIdLinesAreRead)
{
  std::string config = "[LOG]\nLog=1\n";
  for (int i = 1; i <= 300; ++i) config += "LOGOUT.DDMID=" + std::to_string(i) + "\n";
  Configure(config);
  std::vector<WORD> ids(TRC_MAX_EXTRA_IDS);
  EXPECT_EQ(trc_GetExtraIds(ids.data(), TRC_MAX_EXTRA_IDS), TRC_MAX_EXTRA_IDS);
  // The ids run upward from 1, so 256 in the last place shows that the first 256 lines were kept
  // and the other 44 ignored.
  EXPECT_EQ(ids.back(), 256);
}

TEST_F(TraceLogTest, EntryAndExitLines)
{
  Configure("[LOG]\nLog=2\n");
  // Tracing that is switched off counts as success, so callers do not see an error when there is
  // nothing to write.
  EXPECT_EQ(trc_TraceIn(u"DrvDocumentEvent"), 1);
  EXPECT_FALSE(TraceExists());  // bit 0 is off: nothing at all

  Configure("[LOG]\nLog=3\n");
  EXPECT_EQ(trc_TraceIn(u"GetUpgradedPrinterData"), 1);
  EXPECT_EQ(trc_TraceOut(u"GetUpgradedPrinterData RetValue = %d", 1), 1);
  EXPECT_EQ(trc_Printf(u"%s=%X", u"mask", 3u), 1);
  // An exit line is followed by an empty line, while entry and printf lines end in a single
  // newline.
  EXPECT_EQ(Trace(), "IN <<GetUpgradedPrinterData\nOUT>>GetUpgradedPrinterData RetValue = 1\n\nmask=3\n");
}

TEST_F(TraceLogTest, LineLimits)
{
  Configure("[LOG]\nLog=3\n");
  // The three kinds of line share one limit of 514 characters with newlines. An exit line is 5 for
  // the prefix, 507 of text and 2 newlines; an entry line is 5, 508 and 1; a plain line is 513 and
  // 1.
  const U16 text507(507, u'x');
  const U16 text508(508, u'y');
  EXPECT_EQ(trc_TraceOut(u"%s", text507.c_str()), 1);
  EXPECT_EQ(trc_TraceOut(u"%s", text508.c_str()), 0);
  EXPECT_EQ(trc_TraceIn(U16(508, u'n').c_str()), 1);
  EXPECT_EQ(trc_TraceIn(U16(509, u'n').c_str()), 0);
  EXPECT_EQ(trc_WriteLine(U16(513, u'w').c_str()), 1);
  EXPECT_EQ(trc_WriteLine(U16(514, u'w').c_str()), 0);
  EXPECT_EQ(trc_Printf(u"%s", U16(514, u'p').c_str()), 0);
  // Refused lines leave nothing behind, not even a shortened text.
  EXPECT_EQ(Trace(), "OUT>>" + std::string(507, 'x') + "\n\nIN <<" + std::string(508, 'n') + "\n" +
                         std::string(513, 'w') + "\n");

  Configure("[LOG]\nLog=0\n");
  EXPECT_EQ(trc_TraceOut(u"%s", U16(509, u'z').c_str()), 0);  // a text over 508 is refused even with tracing off
  // The same 508 characters were refused above with tracing on. The limit on the formatted text is
  // checked before the mask, the limit on the whole line only when a line is really written.
  EXPECT_EQ(trc_TraceOut(u"%s", text508.c_str()), 1);
}

TEST_F(TraceLogTest, TraceFileNamePerDll)
{
  struct Case {
    TraceDll dll;
    const char16_t* file;
  };
  const Case cases[] = {
      {TraceDll::FaxUi, u"DDI_FAXUI_TRACE_LOG.txt"},
      {TraceDll::PrintUi, u"DDI_PRNUI_TRACE_LOG.txt"},
      {TraceDll::Renderer, u"DDI_UM_TRACE_LOG.txt"},
  };
  for (const Case& c : cases) {
    // Each round starts from a reset trace and names its DLL before the first line is written,
    // since that line opens the file.
    trc_ResetForTest();
    trc_SetTraceDll(c.dll);
    Configure("[LOG]\nLog=3\n");
    EXPECT_EQ(trc_TraceIn(u"f"), 1);
    const U16 path = U16(u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000\\") + c.file;
    EXPECT_EQ(svc_test::ReadFile(root_.Host(path.c_str())), "IN <<f\n");
  }
}

TEST_F(TraceLogTest, SettingDumpLinesByType)
{
  // Mask 1 has no range bits, so the dump consists of the listed ids alone, in the order of the
  // configuration and not by number.
  Configure(
      "[LOG]\nLog=0x1\nLOGOUT.DDMID=9\nLOGOUT.DDMID=4366\nLOGOUT.DDMID=6\nLOGOUT.DDMID=1\nLOGOUT.DDMID=5130\n"
      "LOGOUT.DDMID=4367\nLOGOUT.DDMID=304\nLOGOUT.DDMID=2305\nLOGOUT.DDMID=1825\nLOGOUT.DDMID=289\n"
      "LOGOUT.DDMID=1858\nLOGOUT.DDMID=436\nLOGOUT.DDMID=5152\n");
  svc_test::Records r;
  r.Set(9, DDM_SHORT, -5);
  r.Set(4366, DDM_USHORT, 4);
  r.Set(6, DDM_ULONG, 0x1234);
  r.SetText(1, u"Mirel MFP");
  r.SetText(5130, u"1234");
  r.Set(4367, DDM_BYTE, 3);
  r.Set(2305, DDM_BOOL, 1);
  r.Set(1825, DDM_LONG, -7);
  // Eight characters here and four in the other passcodes all come out as eight asterisks, so the
  // mask does not show the length.
  r.SetText(1858, u"box-pass");
  r.SetText(436, u"9876");   // the box passcode and the user's password of the identification
  r.SetText(5152, u"4321");
  EXPECT_EQ(trc_DumpSettingValues(TRC_CAT_MERGE_NO_UI, u"<DUMP>", r.settings.data(), r.printerData.data()), 1);
  const std::string rule(69, '-');
  // Id 289 lies in a range but is no setting: no line. Passcodes are masked.
  EXPECT_EQ(Trace(), "<DUMP>\n" + rule +
                         "\n[0x0009] = [-5]\n[0x110e] = [0x04]\n[0x0006] = [0x1234]\n[0x0001] = [Mirel MFP]\n"
                         "[0x140a] = [********]\n[0x110f] = [0x3]\n???\n[0x0901] = [1]\n[0x0721] = [-7]\n"
                         "[0x0742] = [********]\n[0x01b4] = [********]\n[0x1420] = [********]\n" +
                         rule + "\n");
}

TEST_F(TraceLogTest, SettingDumpRangesAndCategoryFilter)
{
  svc_test::Records r;
  struct Case {
    const char* name;
    std::string config;
    DWORD category;
    bool written;
  };
  // Without category bits in the mask the category does not filter. With some set, one bit in
  // common with the caller's category is enough. The call returns 1 in each row, so the file's
  // existence is what tells the rows apart.
  const Case cases[] = {
      {"no category bits in the mask", "[LOG]\nLog=0x11\n", TRC_CAT_MERGE_NO_UI, true},
      {"only another category", "[LOG]\nLog=0x10011\n", TRC_CAT_MERGE_NO_UI, false},
      {"a shared category bit", "[LOG]\nLog=0x40011\n", TRC_CAT_UI_MERGE | TRC_CAT_MERGE_NO_UI, true},
      {"no range bits and no extra ids", "[LOG]\nLog=0x1\n", TRC_CAT_MERGE_NO_UI, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to go before each round, or a file from an earlier row would look like output of this
    // one.
    std::filesystem::remove(root_.Host(kTraceFile));
    Configure(c.config);
    EXPECT_EQ(trc_DumpSettingValues(c.category, nullptr, r.settings.data(), r.printerData.data()), 1);
    EXPECT_EQ(TraceExists(), c.written);
  }
  // Bit 4 dumps the 25 public ids, bit 5 ids 257-477 that exist; ids in between never.
  std::filesystem::remove(root_.Host(kTraceFile));
  // 0x31 sets bit 0 for tracing and bits 4 and 5 for the two ranges. Id 25 is 0x19, the last of
  // the first range, so 0x1a must be missing; 257 is 0x101, the first of the second.
  Configure("[LOG]\nLog=0x31\n");
  EXPECT_EQ(trc_DumpSettingValues(0, nullptr, r.settings.data(), r.printerData.data()), 1);
  const std::string out = Trace();
  EXPECT_NE(out.find("[0x0001] = []\n"), std::string::npos);
  EXPECT_NE(out.find("[0x0019] = [0x0000]\n"), std::string::npos);
  EXPECT_NE(out.find("[0x0101] = [0x00]\n"), std::string::npos);
  EXPECT_EQ(out.find("[0x001a]"), std::string::npos);
  EXPECT_EQ(out.find("[0x0121]"), std::string::npos);  // 289 is no setting
  EXPECT_EQ(trc_DumpSettingValues(0, nullptr, nullptr, nullptr), 1);
}

TEST_F(TraceLogTest, DevmodeDumpsAndTheFileIsClosedAfterThem)
{
  Configure("[LOG]\nLog=0xF\n");
  svc_test::Records r;
  r.SetText(1, u"Mirel MFP");
  // 0x1A3 contains the bits 0x1, 0x2, 0x20 and 0x100 but not 0x4 or 0x40, which gives the ON and
  // OFF lines expected below for orientation, paper size, position, copies, paper length and n-up.
  r.Set(6, DDM_ULONG, 0x1A3);
  r.Set(7, DDM_SHORT, -1);
  // Together with the 220 of id 4 this makes 1592, the size of the bare DEVMODE copied below.
  r.Set(5, DDM_USHORT, 1372);
  r.Set(4, DDM_USHORT, 220);
  r.Set(270, DDM_USHORT, 2);
  r.SetText(259, u"Model X");
  // A bare 1592-byte DEVMODE: an extension-block id must not be read behind it.
  std::vector<BYTE> bare(r.settings.begin(), r.settings.begin() + 1592);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(bare.data());

  EXPECT_EQ(trc_DumpPublicDevmode(nullptr, dm), 1);
  EXPECT_EQ(trc_DumpPrivateSetting(nullptr, dm, 270), 1);
  EXPECT_EQ(trc_DumpPrivateSetting(u"<P>", dm, 259), 1);
  // The heading is written before the id is found to be out of reach, so "<Q>" appears in the file
  // with no value line under it.
  EXPECT_EQ(trc_DumpPrivateSetting(u"<Q>", dm, 1858), 0);
  EXPECT_EQ(trc_DumpDmFields(nullptr, dm), 1);
  EXPECT_EQ(trc_DumpPublicDevmode(nullptr, nullptr), 0);
  EXPECT_EQ(trc_DumpDmFields(nullptr, nullptr), 0);
  // Closed after the dumps: only an open handle that does not share delete would keep the file.
  const std::string out = Trace();
  EXPECT_TRUE(DeleteFileW(kTraceFile));

  std::istringstream lines(out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_GE(all.size(), 37u);
  // A null title gives an empty line and a default heading, while a title from the caller is
  // written without the empty line.
  EXPECT_EQ(all[0], "");
  EXPECT_EQ(all[1], "<PublicDevmode>");
  EXPECT_EQ(all[2], "dmDeviceName       =Mirel MFP");
  EXPECT_EQ(all[4], "dmDriverVersion    =0");
  EXPECT_EQ(all[5], "dmSize             =220");
  EXPECT_EQ(all[7], "dmFields           =1A3");
  EXPECT_EQ(all[8], "dmOrientation      =-1");
  EXPECT_EQ(all[27], "dmDisplayFrequency =0");
  EXPECT_EQ(all[35], "dmPanningHeight    =0");
  EXPECT_EQ(all[36], "");
  EXPECT_EQ(all[37], "<PrivateDevmode>");
  EXPECT_EQ(all[38], "FunctionID:270(0x10E)       = 2");
  EXPECT_EQ(all[39], "<P>");
  EXPECT_EQ(all[40], "FunctionID:259(0x103)       = Model X");
  EXPECT_EQ(all[41], "<Q>");
  EXPECT_EQ(all[42], "");
  EXPECT_EQ(all[43], "<dmFields>");
  EXPECT_EQ(all[44], "dmOrientation = ON");
  EXPECT_EQ(all[45], "dmPaperSize = ON");
  EXPECT_EQ(all[46], "dmPaperLength = OFF");
  EXPECT_EQ(all[49], "dmPosition = ON");
  EXPECT_EQ(all[50], "dmNup = OFF");
  EXPECT_EQ(all[51], "dmCopies = ON");
  EXPECT_EQ(all[71], "dmPanningHeight = OFF");
  ASSERT_EQ(all.size(), 74u);
  EXPECT_EQ(all[72], "lpdevmode = NULL");
  EXPECT_EQ(all[73], "lpDevmode = NULL");

  // Later lines open and close the file each time.
  EXPECT_EQ(trc_WriteLine(u"after"), 1);
  EXPECT_TRUE(DeleteFileW(kTraceFile));
}

TEST_F(TraceLogTest, NestedOpensHoldTheFile)
{
  Configure("[LOG]\nLog=1\n");
  EXPECT_EQ(trc_CloseFile(), 1);  // nothing open
  // Opens are counted. The first close leaves the handle open, which the failing delete shows, and
  // the second one releases the file. The line between them goes through the handle already held.
  EXPECT_EQ(trc_OpenFile(), 1);
  EXPECT_EQ(trc_OpenFile(), 1);
  EXPECT_EQ(trc_WriteLine(u"held"), 1);
  EXPECT_EQ(trc_CloseFile(), 1);
  EXPECT_FALSE(DeleteFileW(kTraceFile));  // still open
  EXPECT_EQ(trc_CloseFile(), 1);
  EXPECT_EQ(Trace(), "held\n");
  EXPECT_TRUE(DeleteFileW(kTraceFile));
}

TEST_F(TraceLogTest, FailedOpenIsFinalAndLinksAreNotFollowed)
{
  Configure("[LOG]\nLog=3\n");
  // A link planted in place of the trace file is refused, and its target stays untouched.
  std::filesystem::create_directories(root_.Host(u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000"));
  const std::string target = root_.Path() + "/victim.txt";
  svc_test::WriteFile(target, {'o', 'k'});
  std::filesystem::create_symlink(target, root_.Host(kTraceFile));
  EXPECT_EQ(trc_TraceIn(u"First"), 0);
  EXPECT_EQ(svc_test::ReadFile(target), "ok");
  // The failed open stays for the process, even after the link is gone and the settings are read again.
  std::filesystem::remove(root_.Host(kTraceFile));
  // The reload itself succeeds, but it does not clear the failed open. trc_CloseFile then returns
  // 0, unlike the 1 it gives when merely nothing is open.
  EXPECT_EQ(trc_ReloadSettings(), 1);
  EXPECT_EQ(trc_TraceIn(u"Second"), 0);
  EXPECT_FALSE(TraceExists());
  EXPECT_EQ(trc_CloseFile(), 0);
}

// The trace takes its settings afresh whenever a configuration file is found, even one without the model's
// section, so that a changed file takes effect without restarting the process.
TEST_F(TraceLogTest, ConfigurationFileFoundReloadsTheSettings)
{
  Configure("[LOG]\nLog=3\n");
  ASSERT_EQ(trc_GetMask(), 3u);
  const std::string changed = "[LOG]\nLog=1\n";
  // Written without Configure, which would reload the trace itself and hide whether
  // cfg_LoadModelConfig does it.
  svc_test::WriteFile(root_.Host(kConfig), std::vector<BYTE>(changed.begin(), changed.end()));
  EXPECT_EQ(cfg_LoadModelConfig(u"Some model", kConfig), nullptr) << "no section for the model";
  EXPECT_EQ(trc_GetMask(), 1u);
}

TEST_F(TraceLogTest, DebuggerModeWritesNoFile)
{
  // Bit 31 sends the lines to the debugger. Opening still reports success, so callers need no
  // separate path for this mode.
  Configure("[LOG]\nLog=0x80000003\n");
  EXPECT_EQ(trc_TraceIn(u"ToDebugger"), 1);
  EXPECT_EQ(trc_OpenFile(), 1);
  EXPECT_FALSE(TraceExists());
}

TEST_F(TraceLogTest, ConcurrentWritersKeepLinesWhole)
{
  Configure("[LOG]\nLog=3\n");
  constexpr int kThreads = 4;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // In each thread every third line is an unnumbered entry line, which makes 50 of them and
      // 100 numbered ones.
      for (int i = 0; i < kLines; ++i) {
        if (i % 3 == 0) {
          (void)trc_TraceIn(u"Entry");
        } else {
          (void)trc_Printf(u"thread %d line %d", t, i);
        }
      }
    });
  }
  // The file is read after the join, when no writer can still add a line.
  for (std::thread& th : threads) th.join();
  std::istringstream lines(Trace());
  int count = 0;
  std::vector<int> next(kThreads, 1);
  const std::regex pattern("thread ([0-9]) line ([0-9]+)");
  for (std::string line; std::getline(lines, line); ++count) {
    if (line == "IN <<Entry") continue;
    std::smatch m;
    // Two lines mixed together would match neither the entry text nor this pattern.
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    const int t = std::stoi(m[1]);
    const int i = std::stoi(m[2]);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]);  // each writer's lines in its own order
    // Multiples of 3 are entry lines and have no number to check, so after 1 comes 2, but after 2
    // comes 4.
    next[static_cast<size_t>(t)] = i + (i % 3 == 2 ? 2 : 1);
  }
  // 4 threads with 150 lines each make 600, so a lost or split line shows here.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
