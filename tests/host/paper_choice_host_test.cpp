// The paper, the rotation, the position and the margins a person chooses in the sheets of the sample printer, and
// what the job printed with that DEVMODE does with them: the paper its page begins name, the turn of its pages,
// where its pages lie on the sheet.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class PaperChoiceHost : public hostfx::HostFixture {
 protected:
  // A line of a run list that plays the actions (written to <dir>/<tag>.actions) in the document or device
  // sheets, its messages to OutPath(tag) and a document sheet's DEVMODE to DevmodePath(tag).
  [[nodiscard]] std::string SheetLine(const std::string& tag, const std::string& kind, const std::string& actions) const
  {
    const std::string file = dir_ + "/" + tag + ".actions";
    std::ofstream(file) << actions;
    std::string line = "sheets " + kind + " --actions \"" + file + "\" --stdout \"" + OutPath(tag) + "\"";
    if (kind == "document") line += " --devmode \"" + DevmodePath(tag) + "\"";
    return line + "\n";
  }
  // A line that prints page 1 of the sample with the DEVMODE of a sheet run (none: the printer's defaults) and the
  // settings; the listing to OutPath(tag), the job to <dir>/<tag>.prn.
  [[nodiscard]] std::string PrintWith(const std::string& tag, const std::string& devmodeOf,
                                      const std::vector<std::string>& settings = {}) const
  {
    std::string line = PrintLine(tag, page1_, settings);
    if (!devmodeOf.empty()) line.insert(line.size() - 1, " --job-devmode \"" + DevmodePath(devmodeOf) + "\"");
    return line;
  }
  // Plays the list in one host; every run must succeed.
  void Play(const std::string& tag, const std::string& lines)
  {
    const Outcome run = RunList(tag, lines);
    ASSERT_EQ(run.Exit(), 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
  }
  [[nodiscard]] std::string Listing(const std::string& tag) const { return hostfx::ReadText(OutPath(tag)); }
  // The first operator of the name in the run's listing, "" when there is none.
  [[nodiscard]] std::string First(const std::string& tag, const std::string& name) const
  {
    const std::vector<std::string> found = hostfx::Operators(Listing(tag), name);
    return found.empty() ? std::string() : found[0];
  }
  // The six numbers of the run's first page transform.
  [[nodiscard]] std::array<float, 6> Transform(const std::string& tag) const
  {
    std::array<float, 6> m{};
    const std::string aa = First(tag, "Aa");
    const size_t open = aa.find('[');
    if (open == std::string::npos) {
      ADD_FAILURE() << tag << ": no page transform";
      return m;
    }
    const char* at = aa.c_str() + open + 1;
    for (float& v : m) {
      char* end = nullptr;
      v = std::strtof(at, &end);
      at = end;
    }
    return m;
  }
  // The dark pixels of page 1 of the job at 20 dots an inch, row by row.
  struct Ink {
    int width = 0, height = 0;
    std::vector<bool> dark;
  };
  [[nodiscard]] Ink DarkPixels(const std::string& tag) const
  {
    const Picture page = ViewPage(tag, 20);
    Ink ink{page.width, page.height, std::vector<bool>(static_cast<size_t>(page.width) * page.height)};
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        const std::uint8_t* p = page.At(x, y);
        ink.dark[static_cast<size_t>(y) * page.width + x] = p[0] + p[1] + p[2] < 300;
      }
    }
    return ink;
  }
  // The ink of each column of the picture with its two neighbours on each side, which a shift of a pixel or so
  // leaves much the same.
  static std::vector<int> Columns(const Ink& ink)
  {
    const int n = ink.width;
    std::vector<int> column(static_cast<size_t>(n)), near(static_cast<size_t>(n));
    for (int y = 0; y < ink.height; ++y) {
      for (int x = 0; x < n; ++x) column[static_cast<size_t>(x)] += ink.dark[static_cast<size_t>(y) * n + x] ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
      for (int j = std::max(0, i - 2); j <= std::min(n - 1, i + 2); ++j) {
        near[static_cast<size_t>(i)] += column[static_cast<size_t>(j)];
      }
    }
    return near;
  }
  void SetUp() override
  {
    HostFixture::SetUp();
    page1_ = SampleFirstPage();
    if (page1_.empty()) GTEST_SKIP() << "no source tree for the sample document";
  }
  std::string page1_;
};

// A user paper size saved in the device sheet (slot 3, 「はがき大」 100 x 148 mm) is offered by the paper list with
// its name and size; chosen there, the DEVMODE keeps it and the job's pages begin on a custom size of 100 x 148 mm,
// as the slot's code set directly does. Papers of the model go by their codes while the output paper is "as the
// document" (the default): B5 (JIS) as 10, the default A4 as 5, never as a custom size of their size.
TEST_F(PaperChoiceHost, PaperChosenInTheSheetsIsThePaperTheJobNames)
{
  Play("papers", SheetLine("slot", "device",
                           "tab 0\n"
                           "click 1065           # user paper sizes\n"
                           "select 1286 2        # slot 3\n"
                           "type 1010 \"100\"\n"
                           "type 1011 \"148\"\n"
                           "type 1204 \"はがき大\"\n"
                           "click 1306\n"
                           "ok\n") +
                     SheetLine("user", "document", "tab 0\nselect 1006 13\ncontrols \"paper\"\nok\n") +
                     PrintWith("user-job", "user") + PrintWith("slot-job", "", {"8=264"}) +
                     PrintWith("b5-job", "", {"8=13"}) + PrintWith("a4-job", ""));
  EXPECT_NE(Listing("user").find("control paper 1006 COMBOBOX enabled items=31 selected=13 text=\"はがき大 100 x 148 mm\""),
            std::string::npos)
      << Listing("user");
  hostfx::DevmodeReader devmode(driver_, Devmode("user"));
  ASSERT_TRUE(devmode.Loaded());
  EXPECT_EQ(devmode.Value(8), 264);
  EXPECT_EQ(devmode.Value(10), 1000);
  EXPECT_EQ(devmode.Value(9), 1480);
  EXPECT_EQ(hostfx::FieldWide(Devmode("user"), 102, 64), u"はがき大");

  struct Case {
    const char* run;
    const char* paper;  // the end of the page begin, from its paper on
  };
  const Case cases[] = {{"user-job", " paper=81 width=100 height=148"},
                        {"slot-job", " paper=81 width=100 height=148"},
                        {"b5-job", " paper=10"},
                        {"a4-job", " paper=5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    const std::string begin = First(c.run, "Ec");
    ASSERT_NE(begin.find(" paper="), std::string::npos) << Listing(c.run).substr(0, 2000);
    EXPECT_EQ(begin.substr(begin.find(" paper=")), c.paper);
  }
  // The viewer draws the postcard-sized sheet: 100 x 148 mm at 20 dots an inch.
  const Picture card = ViewPage("user-job", 20);
  EXPECT_NEAR(card.width, 79, 1);
  EXPECT_NEAR(card.height, 117, 1);
}

// Setting 437 is a choice of 180-degree rotation, named so in the print build's details dialog; 「縦向きのとき」
// turns portrait pages over (their text runs up from the bottom of the sheet) and leaves landscape pages as they
// are. No binding edge turns a page.
TEST_F(PaperChoiceHost, RotationChoiceTurnsOnlyThePagesItNames)
{
  std::string lines = SheetLine("rotate", "document",
                                "tab 0\n"
                                "click 1352           # the details dialog\n"
                                "select 2982 2\n"
                                "controls \"rotation\"\n"
                                "click 1092\n"
                                "ok\n") +
                      PrintWith("upright", "") + PrintWith("turned", "rotate") +
                      PrintWith("landscape", "", {"7=2"}) + PrintWith("landscape-rotate", "rotate", {"7=2"});
  const char* const edges[] = {"1", "2", "4"};
  for (const char* edge : edges) {
    lines += PrintWith(std::string("edge") + edge, "", {"16=2", std::string("267=") + edge});
  }
  Play("rotation", lines);

  const std::string dialog = Listing("rotate");
  EXPECT_NE(dialog.find("control rotation 2981 STATIC enabled text=\"180度回転(&E):\""), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("control rotation 2982 COMBOBOX enabled items=4 selected=2 text=\"縦向きのとき\""),
            std::string::npos)
      << dialog;

  const std::array<float, 6> upright = Transform("upright");
  const std::array<float, 6> turned = Transform("turned");
  EXPECT_GT(upright[0], 0.0f);
  EXPECT_LT(upright[3], 0.0f);
  EXPECT_NEAR(turned[0], -upright[0], 1e-4f);
  EXPECT_NEAR(turned[3], -upright[3], 1e-4f);
  // Turned over, the page is the upright one turned by half a turn: the ink of its columns, a few pixels together,
  // is that of the upright page read from the other side (its text lines, left-aligned, now end at the right), not
  // that of the upright page.
  const Ink up = DarkPixels("upright");
  const Ink over = DarkPixels("turned");
  ASSERT_EQ(over.width, up.width);
  ASSERT_EQ(over.height, up.height);
  const std::vector<int> a = Columns(up), b = Columns(over);
  long turnedApart = 0, uprightApart = 0, ink = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ink += a[i];
    turnedApart += std::abs(b[i] - a[a.size() - 1 - i]);
    uprightApart += std::abs(b[i] - a[i]);
  }
  ASSERT_GT(ink, 100);
  EXPECT_LT(turnedApart * 3, uprightApart) << turnedApart << " against " << uprightApart << " of " << ink;

  const std::array<float, 6> landscape = Transform("landscape");
  const std::array<float, 6> landscapeRotate = Transform("landscape-rotate");
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(landscapeRotate[i], landscape[i], 1e-4f) << "value " << i;
  for (const char* edge : edges) {
    SCOPED_TRACE(std::string("binding edge ") + edge);
    const std::array<float, 6> bound = Transform(std::string("edge") + edge);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bound[i], upright[i], 1e-4f) << "value " << i;
  }
}

// The position tab: with 「標準の位置」 the offsets are greyed and keep what was typed; with 「位置を指定する」
// +10.0 mm across and -5.0 mm up move the page 10 mm right and 5 mm down on the sheet, and with the standard
// position they move nothing. The margins tab: a top margin of 10.0 mm and a left one of 20.0 mm put the page's
// corner there.
TEST_F(PaperChoiceHost, OffsetsAndMarginsMoveThePageWhereTheirLabelsSay)
{
  Play("moves", SheetLine("moved", "document",
                          "tab 0\n"
                          "click 1354           # the paper-detail sub-sheet\n"
                          "tab 1\n"
                          "controls \"standard\"\n"
                          "click 2786           # a position of its own\n"
                          "controls \"custom\"\n"
                          "type 2774 \"10.0\"\n"
                          "type 2778 \"-5.0\"\n"
                          "click 2787\n"
                          "controls \"back\"\n"
                          "click 2786\n"
                          "tab 2\n"
                          "click 1658           # margins of its own\n"
                          "type 1666 \"10.0\"\n"
                          "type 1686 \"20.0\"\n"
                          "controls \"margins\"\n"
                          "click 1\n"
                          "ok\n") +
                    PrintWith("base", "") + PrintWith("offsets", "moved", {"387=0"}) +
                    PrintWith("standard", "moved", {"387=0", "459=0"}) + PrintWith("margins", "moved", {"459=0"}));

  const std::string sheet = Listing("moved");
  for (const char* shown : {"control standard 2774 EDIT disabled", "control standard 2775 msctls_updown32 disabled",
                            "control standard 2778 EDIT disabled", "control standard 2779 msctls_updown32 disabled",
                            "control custom 2774 EDIT enabled", "control custom 2778 EDIT enabled",
                            "control back 2774 EDIT disabled text=\"10.0\"",
                            "control back 2778 EDIT disabled text=\"-5.0\"",
                            "control margins 1665 STATIC enabled text=\"上余白",
                            "control margins 1685 STATIC enabled text=\"左余白"}) {
    EXPECT_NE(sheet.find(shown), std::string::npos) << shown << "\n" << sheet;
  }

  // Points on the sheet, whose y grows upwards: 10 mm is 28.35 points, A4 841.89 points long.
  constexpr float kTenMillimetres = 28.3465f;
  const std::array<float, 6> base = Transform("base");
  const std::array<float, 6> shifted = Transform("offsets");
  const std::array<float, 6> kept = Transform("standard");
  const std::array<float, 6> margined = Transform("margins");
  EXPECT_NEAR(shifted[4] - base[4], kTenMillimetres, 0.05f);
  EXPECT_NEAR(shifted[5] - base[5], -kTenMillimetres / 2, 0.05f);
  EXPECT_NEAR(kept[4], base[4], 1e-3f);
  EXPECT_NEAR(kept[5], base[5], 1e-3f);
  EXPECT_NEAR(margined[4], 2 * kTenMillimetres, 0.05f);
  EXPECT_NEAR(margined[5], 841.89f - kTenMillimetres, 0.05f);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
