// Tests of the document-monitor binder: every way the client can be missing, the missing export, the shared use
// count of sessions and the availability probe.
#include "joboutput/monitor_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "joboutput/monitor_register.h"
#include "tests/joboutput/monitor_standins/standin_fixture.h"
#include "win/module.h"

namespace { namespace MIREL_UNITY_ID {

using montest::ClientLibrary;
using montest::kBroken;
using montest::kClientProgram;
using montest::kExtended;

class MonitorBinding : public montest::MonitorTest {
 protected:
  // GetModuleHandleW only looks a module up and takes no reference, so asking does not keep the
  // library loaded. The path is widened byte by byte, which is right for ASCII paths only.
  static bool Loaded(const char* standin) {
    const std::string path = ClientLibrary(standin);
    return GetModuleHandleW(std::u16string(path.begin(), path.end()).c_str()) != nullptr;
  }
};

// Without a usable client no session opens, nothing is loaded and registration answers 0.
TEST_F(MonitorBinding, EveryMissingClientAnswersNoSession) {
  // The separator, 120 letters and the ending make 124 bytes, and the folder in front takes the
  // value past 128.
  const std::string longLibrary = std::string(montest::kClientFolderA) + "\\" + std::string(120, 'x') + ".so";
  struct Case {
    const char* name;
    bool writeKey;
    const char* program;
    std::string library;
  };
  const Case cases[] = {
      {"no key", false, nullptr, ""},
      {"no library value", true, kClientProgram, ""},
      {"no program value", true, nullptr, ClientLibrary(kExtended)},
      {"program file missing", true, "C:\\Velmor\\Marlet\\gone.exe", ClientLibrary(kExtended)},
      {"program path relative", true, "Velmor\\Marlet\\marlet.exe", ClientLibrary(kExtended)},
      {"library bare name", true, kClientProgram, kExtended},
      {"library relative path", true, kClientProgram, std::string("Marlet\\") + kExtended},
      {"library rooted without drive", true, kClientProgram, montest::StandinFolder() + "/" + kExtended},
      {"library file missing", true, kClientProgram, ClientLibrary("gone.so")},
      {"library is a folder", true, kClientProgram, montest::kClientFolderA},
      {"library value over 128 bytes", true, kClientProgram, longLibrary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = nullptr;
    // Drops what the previous row registered, so that its values cannot fill in for one this row
    // leaves out.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteTreeW(key, u"Velmor");
      RegCloseKey(key);
    }
    // An empty library text means an absent value and is passed as null, as a missing program is.
    if (c.writeKey) Register(c.program, c.library.empty() ? nullptr : c.library.c_str());

    // Non-empty beforehand, so that the check sees the buffer being cleared on failure.
    char path[MON_LIBRARY_PATH_BYTES] = "stale";
    EXPECT_EQ(jmon_FindClient(path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    int status = 99;
    EXPECT_EQ(jmon_OpenSessionEx(0, &status), nullptr);
    EXPECT_EQ(status, MON_BIND_NO_CLIENT);
    EXPECT_EQ(jmon_IsMonitorAvailable(), 0);
    EXPECT_FALSE(Loaded(kExtended));
    EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
    EXPECT_EQ(jmon_LaunchMonitor(nullptr), MON_TEXT_MISSING);
    // A made-up handle is enough: with no binding in use, the close must answer 0 without passing
    // the handle to a client.
    EXPECT_EQ(jmon_CloseSession(reinterpret_cast<MonitorSession>(1)), 0);
    EXPECT_EQ(Calls(), "");
  }
}

TEST_F(MonitorBinding, ClientWithoutRequiredExportIsUnloadedAtOnce) {
  Install(kBroken);
  int status = 0;
  EXPECT_EQ(jmon_OpenSessionEx(0, &status), nullptr);
  // The library is found and loaded here, so the status names the missing export and differs from
  // the one for an absent client.
  EXPECT_EQ(status, MON_BIND_MISSING_EXPORT);
  EXPECT_FALSE(Loaded(kBroken));
  EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
  EXPECT_EQ(jmon_HasExtendedRecord(), 0);
  EXPECT_EQ(jmon_IsMonitorAvailable(), 0);
  // The client's initialisation never ran.
  EXPECT_EQ(Calls(), "");
}

TEST_F(MonitorBinding, SessionsShareOneBindingUntilTheLastCloses) {
  Install(kExtended);
  char path[MON_LIBRARY_PATH_BYTES] = {};
  ASSERT_EQ(jmon_FindClient(path, sizeof path), 1);
  EXPECT_EQ(std::string(path), ClientLibrary(kExtended));

  int status = 0;
  // The argument reaches the client's initialisation: the log at the end shows 7 for this session
  // and 0 for the next.
  MonitorSession first = jmon_OpenSessionEx(7, &status);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(status, MON_BIND_OK);
  MonitorSession second = jmon_OpenSession(0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(jmon_GetBindingUseCount(), 2u);
  EXPECT_EQ(jmon_HasExtendedRecord(), 1);

  // The use count falls from 2 to 1, so the library must stay for the second session; the next
  // close takes it to 0 and unloads it.
  EXPECT_NE(jmon_CloseSession(first), 0);
  EXPECT_TRUE(Loaded(kExtended));
  EXPECT_NE(jmon_ExecSession(second), 0);
  EXPECT_NE(jmon_CloseSession(second), 0);
  EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
  EXPECT_FALSE(Loaded(kExtended));
  // Calls after the last close reach nothing.
  EXPECT_EQ(jmon_ExecSession(second), 0);
  EXPECT_EQ(jmon_CloseSession(second), 0);
  // One exec and two uninit lines: the two calls made after the last close add nothing.
  EXPECT_EQ(Calls(), "init 7\ninit 0\nuninit\nexec\nuninit\n");
}

TEST_F(MonitorBinding, FailingInitialisationOrCloseGivesTheUseBack) {
  Install(kExtended);
  ::setenv("MON_STANDIN_FAIL", "init", 1);
  int status = 0;
  EXPECT_EQ(jmon_OpenSessionEx(0, &status), nullptr);
  // A client that loads but does not initialise gives the same status as no client at all, and the
  // use taken for it is returned.
  EXPECT_EQ(status, MON_BIND_NO_CLIENT);
  EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
  EXPECT_FALSE(Loaded(kExtended));
  EXPECT_EQ(jmon_IsMonitorAvailable(), 0);

  // A client that refuses to close: not available, yet the library is freed.
  ::setenv("MON_STANDIN_FAIL", "uninit", 1);
  EXPECT_EQ(jmon_IsMonitorAvailable(), 0);
  EXPECT_FALSE(Loaded(kExtended));
  ::unsetenv("MON_STANDIN_FAIL");
  // The probe opens and closes a session of its own, which is why a refused close above made it
  // answer 0 and why the use count is 0 afterwards.
  EXPECT_EQ(jmon_IsMonitorAvailable(), 1);
  EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
