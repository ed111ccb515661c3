// What the module entry installs for the shared code, and the normalisation of a job's settings.
#include "joboutput/monitor_register.h"
#include "settings/constraint_rules.h"
#include "tests/joboutput/pjl_standins/pjl_fixture.h"
#include "ui/core/document_events.h"
#include "ui/core/printer_interface.h"

namespace { namespace MIREL_UNITY_ID {

using pjltest::Command;
using pjltest::Cond;
using pjltest::kUel;
using pjltest::ModelJson;

class ModuleHooks : public pjltest::PjlFixture {};

// A paper-range condition of a PJL command (match mode 9) needs the constraint engine's test, which only the
// module entry can hand to the job-output code.
TEST_F(ModuleHooks, AttachInstallsThePaperRangeTestOfTheJobHeader)
{
  constexpr WORD kCopies = 12;
  Open(ModelJson(Command(1, 0, "@PJL SET X=", "Y", Cond(9, kCopies, 2, 2, 4))));
  pjl_SetPaperRangeTest(nullptr);
  EXPECT_EQ(Header(), "error -160");
  const HINSTANCE module = sys_GetModuleInstance();
  ASSERT_TRUE(DllInitialize(module, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(sys_GetModuleInstance(), module);
  // The copies setting names no size range: the condition is evaluated and does not hold.
  EXPECT_EQ(Header(), kUel);
  EXPECT_TRUE(DllInitialize(module, DLL_PROCESS_DETACH, nullptr));
  pjl_SetPaperRangeTest(nullptr);
  cst_SetJobMonitorProbe(nullptr);
}

// Setting 1333 goes where the document monitor cannot follow the job; with it kept, 5146 is cleared unless
// enforced, and 1321 only while no document-monitor client is there to take the job.
TEST(JobSettings, NormalisationTable)
{
  svc_test::TempRoot root;  // a registry without a document-monitor client
  ASSERT_EQ(jmon_IsMonitorAvailable(), 0);
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> set;
    std::vector<std::pair<WORD, LONG>> expected;
  };
  const std::vector<Case> cases = {
      {"1333 off: nothing changes", {{1333, 0}, {8201, 1}, {1321, 1}, {334, 1}}, {{1333, 0}, {1321, 1}}},
      {"job type", {{1333, 1}, {334, 1}, {8201, 1}, {1321, 1}}, {{1333, 0}, {1321, 1}}},
      {"setting 5203", {{1333, 1}, {5203, 1}}, {{1333, 0}}},
      {"setting 406 is 1", {{1333, 1}, {406, 1}}, {{1333, 0}}},
      {"setting 286 is 2", {{1333, 1}, {286, 2}}, {{1333, 0}}},
      {"setting 286 is 1", {{1333, 1}, {286, 1}}, {{1333, 1}}},
      {"setting 1332", {{1333, 1}, {1332, 1}}, {{1333, 0}}},
      {"setting 336", {{1333, 1}, {336, 1}}, {{1333, 0}}},
      {"setting 339", {{1333, 1}, {339, 1}}, {{1333, 0}}},
      {"kept: 5146 cleared", {{1333, 1}, {5146, 1}}, {{1333, 1}, {5146, 0}}},
      {"kept, no client: 1321 cleared", {{1333, 1}, {8201, 1}, {1321, 1}}, {{1333, 1}, {1321, 0}}},
      {"kept, 8201 off: 1321 stays", {{1333, 1}, {8201, 0}, {1321, 1}}, {{1333, 1}, {1321, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_test::Records records;
    for (auto [id, value] : c.set) ctxtest::SetById(records, id, value);
    EXPECT_EQ(doc_NormalizeJobSettings(nullptr, records.settings.data(), records.printerData.data()), 1);
    for (auto [id, value] : c.expected) EXPECT_EQ(records.Get(id), value) << id;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
