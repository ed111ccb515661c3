// Page colour as the printer is told it: small documents printed through the host with per-page colour
// detection (the sample's default), and the sheet's colour code (Ec) and the text colour (AM) read from the job
// listing. A page whose only colour is its text is a colour page, and neutral-text handling (setting 455) keeps
// coloured text in colour whatever was drawn before it.
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Operators;
using hostfx::Outcome;

constexpr char kRedText[] =
    "font \"Sans\" 10\n"
    "textcolor 255 0 0\n"
    "align left baseline\n"
    "bkmode transparent\n"
    "text 56 80 \"Red text.\"\n";

using ColourHost = hostfx::HostFixture;

TEST_F(ColourHost, TextColourDecidesThePageColourAndStaysInColour)
{
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> extra;
  };
  const std::string greyFill = "brush solid 128 128 128\npen none\nrect 48 30 200 50\n";
  const Case cases[] = {
      {"red text only", kRedText, {}},
      {"red text after a grey fill, neutral text 1", greyFill + kRedText, {"--set", "455=1"}},
      {"red text after a grey fill, neutral text 3", greyFill + kRedText, {"--set", "455=3"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "colour" + std::to_string(n++);
    const std::string script = dir_ + "/" + tag + ".script";
    std::ofstream(script) << c.script;
    std::vector<std::string> args = {"--script", script};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome run = Run(tag, Args(tag, args));
    ASSERT_EQ(run.Exit(), 0) << run.err;
    const std::vector<std::string> sheets = Operators(run.out, "Ec");
    ASSERT_EQ(sheets.size(), 1u) << run.out;
    EXPECT_EQ(sheets[0].rfind("Ec colour=2 ", 0), 0u) << sheets[0];
    // The text's fill colour is the last one set: red, as RGB, not a grey level.
    const std::vector<std::string> fills = Operators(run.out, "AM");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back(), "AM target=2 kind=4 colour=FF0000");
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
