// The host's drawing script on a printer DC of the recording stand-in driver: the Drv calls of each command, the
// refusal of malformed lines, and the sample document's calls page by page.
#include <gtest/gtest.h>

#include <fstream>
#include <ios>
#include <istream>
#include <streambuf>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_printer.h"
#include "host/script.h"

namespace { namespace MIREL_UNITY_ID {

class ScriptTest : public GdiPageTest {
 protected:
  // The driver calls of the log, runs of one call folded as "name xN", with the first line of each run.
  std::vector<std::string> Summary()
  {
    std::vector<std::string> out;
    std::istringstream in(TakeLog());
    std::string line;
    std::string last;
    int count = 0;
    auto flush = [&] {
      if (count > 0) out.push_back(last + " x" + std::to_string(count));
    };
    while (std::getline(in, line)) {
      if (line.rfind("Drv", 0) != 0 || line.rfind("DrvRealizeBrush", 0) == 0) continue;
      const std::string name = line.substr(0, line.find(' '));
      if (name == last) {
        ++count;
      } else {
        flush();
        last = name;
        count = 1;
      }
    }
    flush();
    return out;
  }
};

TEST_F(ScriptTest, CommandsBecomeTheirDriverCalls)
{
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"text", "font \"Sans\" 10\ntext 10 20 \"Hello\"", {"DrvTextOut x1"}},
      {"shapes by pen and brush",
       "rect 0 0 10 10\npen none\nellipse 0 0 10 10\nbrush none\npen 1 0 0 0 dash flat miter\npolygon 0 0 5 0 5 5",
       {"DrvStrokeAndFillPath x1", "DrvFillPath x1", "DrvStrokePath x1"}},
      {"lines and Beziers", "line 0 0 10 10\npolyline 0 0 1 1 2 0\nbezier 0 0 1 1 2 1 3 0", {"DrvStrokePath x3"}},
      {"path bracket and clip path",
       "beginpath\nmoveto 0 0\nlineto 10 0\nlineto 10 10\nclosefigure\nendpath\nfillpath\n"
       "beginpath\nmoveto 0 0\nlineto 5 0\nlineto 5 5\nendpath\nclippath\nrect 0 0 8 8",
       {"DrvFillPath x1", "DrvStrokeAndFillPath x1"}},
      {"blits and images", "brush hatch 2 0 0 255\npatblt 0 0 5 5\nfillrect 0 0 5 5\nimage 0 0 20 20 photo 4 4 1",
       {"DrvBitBlt x2", "DrvStretchBlt x1"}},
      {"repeat and page", "repeat 3 2 5 5 rect 0 0 2 2\npage\nescape 4096 0102", {"DrvStrokeAndFillPath x6",
       "DrvSendPage x1", "DrvStartPage x1", "DrvEscape x1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    unsigned refused = 99;
    EXPECT_TRUE(host_RunScript(dc_, c.script, error, &refused)) << error;
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(Summary(), c.expected);
  }
}

TEST_F(ScriptTest, MalformedLinesStopTheScript)
{
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"rect 0 0 10\n", "line 1: a value is missing"},
      {"# fine\nfrobnicate 1\n", "line 2: \"frobnicate\" is not a command"},
      {"text 0 0 \"open\n", "line 1: a quoted text is not closed"},
      {"pen 1 0 0 300\n", "line 1: a whole number from 0 to 255 is needed"},
      {"rect 0 0 1e400 2\n", "line 1: \"1e400\" is out of range (-1000000 to 1000000)"},
      {"image 0 0 1 1 ppm /nonexistent/x.ppm\n", "line 1: cannot open /nonexistent/x.ppm"},
      {"repeat 200 200 1 1 rect 0 0 1 1\n", "line 1: a repeat draws at most 10000 times"},
      {"restore\n", "line 1: restore without a save"},
      {"rect 0 0 1 1 5\n", "line 1: \"5\" is one value too many"},
      {"repeat 2 2 1 1 frobnicate 1\n", "line 1: \"frobnicate\" is not a command"},
      {"repeat 2 2 1 1\n", "line 1: repeat needs one command"},
      {"repeat 2 2 1 1 repeat 2 2 1 1 rect 0 0 1 1\n", "line 1: repeat needs one command"},
      {"repeat 2 1 1 1 rect 0 0 1 1 5\n", "line 1: \"5\" is one value too many"},
      {"image 0 0 1 1 bmp /nonexistent/x.bmp\n", "line 1: cannot open /nonexistent/x.bmp"},
      {"image 0 0 1 1 tiff x\n", "line 1: image L T R B ppm FILE | bmp FILE | photo W H SEED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string error;
    EXPECT_FALSE(host_RunScript(dc_, c.script, error, nullptr));
    EXPECT_EQ(error, c.error);
  }
  // A script whose reading fails after its first line is not taken for a shorter script.
  struct FailingAfterOneLine : std::streambuf {
    std::string line = "rect 0 0 1 1\n";
    FailingAfterOneLine() { setg(line.data(), line.data(), line.data() + line.size()); }
    int_type underflow() override { throw std::ios_base::failure("device error"); }
  } failing;
  std::istream in(&failing);
  std::string error;
  EXPECT_FALSE(host_RunScript(dc_, in, error, nullptr));
  EXPECT_EQ(error, "line 2: the script cannot be read");
}

TEST_F(ScriptTest, SampleDocumentMatchesItsGoldenCalls)
{
  // Read from the file as it is run, as the host prints a script.
  std::ifstream in(MIREL_TEST_SOURCE_DIR "/data/sample_document/sample.script", std::ios::binary);
  ASSERT_TRUE(in);
  std::string error;
  unsigned refused = 99;
  ASSERT_TRUE(host_RunScript(dc_, in, error, &refused)) << error;
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(Summary(), (std::vector<std::string>{
                           "DrvTextOut x70",       // page 1
                           "DrvSendPage x1", "DrvStartPage x1",
                           "DrvFillPath x1000",    // page 2: the filled half
                           "DrvStrokePath x1000",  // and the stroked half
                           "DrvSendPage x1", "DrvStartPage x1",
                           "DrvStretchBlt x1",     // page 3: the photo
                           "DrvTextOut x1",        // and the Japanese line below it
                       }));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
