// A job with print-time authentication (setting 5203 on) through the host: its job header carries the job-owner
// line, which only the model's PJL string library (MIRELPJL.DLL, an outside library) writes. With the library in
// the driver folder the job prints with that line; without it the header cannot be made and the host says the
// document did not print.
#include <string>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class PrintAuthHost : public hostfx::HostFixture {};

TEST_F(PrintAuthHost, AJobThatAsksForAuthenticationPrintsWithItsOwnerLine)
{
  const std::string script = SampleFirstPage();
  ASSERT_FALSE(script.empty());
  const std::string plainDriver = driver_;
  ASSERT_TRUE(MirrorDriverFolder("driver"));
  std::error_code ec;
  std::filesystem::copy_file(PJL_STRINGS_STANDIN, driver_ + "/MIRELPJL.so", ec);
  ASSERT_FALSE(ec) << ec.message();

  struct Case {
    const char* name;
    std::string driver;
    int exit;
    const char* expected;  // in the listing, or in the messages when the job fails
  };
  const Case cases[] = {
      {"with the library", driver_, 0, "PJL \"@OWN=3:"},
      {"without it", plainDriver, 1, "the script's document did not print"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "auth" + std::to_string(n++);
    const Outcome run = Run(tag, {"--root", dir_ + "/" + tag + "-var", "--driver", c.driver, "--out",
                                  dir_ + "/" + tag + ".prn", "--script", script, "--set", "5203=1"});
    ASSERT_EQ(run.Exit(), c.exit) << run.err;
    if (c.exit == 0) {
      EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
      // The page itself follows the header and ends its sheet.
      EXPECT_NE(run.out.find(" Ec "), std::string::npos);
      EXPECT_NE(run.out.find(" ED"), std::string::npos);
    } else {
      EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
