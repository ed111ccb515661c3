// Text in the printer's resident faces as the printer is told it: a bold or italic face the application asks
// for is selected by its styled id (DA), the printer drawing the style.
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Operators;
using hostfx::Outcome;

using DeviceTextHost = hostfx::HostFixture;

TEST_F(DeviceTextHost, BoldAndItalicResidentFacesAreSelectedByTheirStyledIds)
{
  // The sample's faces: "Mirel Serif" id 200, "Mirel Mono" id 300 (hexadecimal). Italic sets bit 3, bold adds
  // 48, and DA carries the id with bit 0 set.
  struct Case {
    const char* line;
    const char* selected;
  };
  const Case cases[] = {
      {"font \"Mirel Serif\" 12", "DA font=513"},              // 0x201
      {"font \"Mirel Serif\" 12 bold", "DA font=561"},         // 0x231
      {"font \"Mirel Mono\" 12 italic", "DA font=777"},        // 0x309
      {"font \"Mirel Mono\" 12 bold italic", "DA font=825"},  // 0x339
  };
  std::string script = "align left baseline\nbkmode transparent\n";
  int y = 100;
  for (const Case& c : cases) script += std::string(c.line) + "\ntext 72 " + std::to_string(y += 30) + " \"Styled\"\n";
  const std::string path = dir_ + "/styles.script";
  std::ofstream(path) << script;
  const Outcome run = Run("styles", Args("styles", {"--script", path}));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::vector<std::string> selected = Operators(run.out, "DA");
  ASSERT_EQ(selected.size(), std::size(cases)) << run.out;
  for (size_t i = 0; i < selected.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(selected[i], cases[i].selected);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
