// Text as the printer is told it and as the page shows it: a bold or italic resident face the application asks
// for is selected by its styled id (DA), the printer drawing the style; text in the opaque background mode
// stands on a box of the background colour; underlined and struck-out text carries its bars across the spaces.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Operators;
using hostfx::Outcome;

using TextHost = hostfx::HostFixture;

TEST_F(TextHost, BoldAndItalicResidentFacesAreSelectedByTheirStyledIds)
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
      // A TrueType serif face substituted by the serif device face (device fonts substituted, setting 17 = 3).
      {"font \"Times New Roman\" 12", "DA font=513"},
  };
  std::string script = "align left baseline\nbkmode transparent\n";
  int y = 100;
  for (const Case& c : cases) script += std::string(c.line) + "\ntext 72 " + std::to_string(y += 30) + " \"Styled\"\n";
  const std::string path = dir_ + "/styles.script";
  std::ofstream(path) << script;
  const Outcome run = Run("styles", Args("styles", {"--script", path, "--set", "17=3"}));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::vector<std::string> selected = Operators(run.out, "DA");
  ASSERT_EQ(selected.size(), std::size(cases)) << run.out;
  for (size_t i = 0; i < selected.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(selected[i], cases[i].selected);
  }
}

// The names of the listing's operators from the first line holding `from` on, each once a line.
std::vector<std::string> OperatorsFrom(const std::string& listing, const std::string& from)
{
  std::vector<std::string> lines;
  std::istringstream in(listing);
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    found = found || line.find(from) != std::string::npos;
    const size_t op = line.find(' ');
    if (found && line.rfind("  ", 0) != 0 && op != std::string::npos) lines.push_back(line.substr(op + 1));
  }
  return lines;
}

// White text on a navy background box: in a downloaded face and in a resident one. The box is the text's
// background (its advance run, ascent to descent), filled before the glyphs; transparent text has none.
// Below them a line of Japanese in the resident Japanese face goes in its Shift-JIS codes, each character a
// full em apart, and the page shows every character in its own cell. Under it "Café ¥ €" in the same face
// prints as typed: the é and the € the face has no codes for go as glyphs of their own, the rest as its codes
// (the yen sign as its 0x5C, as wide as the spaces), and the page shows them, not the face's default character.
// Two characters beyond the BMP (surrogate pairs) are one character each: in 田𠮷𠀋田 in the resident face the
// face's codes stand for the two 田 and each pair goes as one glyph (𠀋 from the system face that has it, 𠮷, which
// no face has, as the one default character), and in a TrueType face 𠮷田𠀋 is three glyphs, 𠮷 one missing
// glyph's box. Both prints are one list of runs of the host.
TEST_F(TextHost, OpaqueTextStandsOnItsBackgroundColour)
{
  struct Case {
    const char* mode;
    bool box;
  };
  const Case cases[] = {{"opaque", true}, {"transparent", false}};
  std::string list;
  for (const Case& c : cases) {
    const std::string tag = std::string("bk-") + c.mode;
    const std::string path = dir_ + "/" + tag + ".script";
    std::ofstream(path) << "textcolor 255 255 255\nbkcolor 0 0 128\nbkmode " << c.mode
                        << "\nalign left baseline\nfont \"Sans\" 12\ntext 72 100 \"White on navy\"\n"
                           "font \"Mirel Sans\" 12\ntext 72 200 \"White on navy\"\n"
                           "bkmode transparent\ntextcolor 0 0 0\nfont \"Mirel Gothic\" 20\n"
                           "text 72 300 \"日本語のテキスト\"\ntext 72 400 \"Café ¥ €\"\n"
                           "text 72 500 \"田𠮷𠀋田\"\nfont \"Sans\" 20\ntext 72 600 \"𠮷田𠀋\"\n";
    list += PrintLine(tag, path);
  }
  const Outcome runs = RunList("bk", list);
  ASSERT_EQ(runs.Exit(), 0) << runs.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string tag = std::string("bk-") + c.mode;
    const std::string listing = hostfx::ReadText(OutPath(tag));
    const std::vector<std::string> fills = Operators(listing, "AM");
    EXPECT_EQ(std::count(fills.begin(), fills.end(), "AM target=2 kind=4 colour=000080"), c.box ? 2 : 0) << listing;

    const Picture page = ViewPage(tag, 72);
    ASSERT_FALSE(page.rgb.empty());
    // Navy pixels in the band of each line, from its baseline up to the ascent of 12 points.
    for (const int baseline : {100, 200}) {
      int navy = 0;
      for (int y = baseline - 10; y < baseline; ++y) {
        for (int x = 72; x < 150; ++x) {
          const std::uint8_t* p = page.At(x, y);
          navy += p[0] == 0 && p[1] == 0 && p[2] == 128 ? 1 : 0;
        }
      }
      EXPECT_EQ(navy > 300, c.box) << "line at " << baseline << ": " << navy << " navy pixels";
    }

    // 日本語のテキスト in code page 932, one DC with one step: 20 points at 600 dpi is 167 pixels an em.
    const std::vector<std::string> japanese = OperatorsFrom(listing, "codes=93FA,967B");
    ASSERT_FALSE(japanese.empty()) << listing;
    EXPECT_EQ(japanese[0].rfind("DC ", 0), 0u) << japanese[0];
    EXPECT_NE(japanese[0].find("advance=167 "), std::string::npos) << japanese[0];
    EXPECT_NE(japanese[0].find("codes=93FA,967B,8CEA,82CC,8365,834C,8358,8367"), std::string::npos) << japanese[0];
    // Each of the eight 20-point cells from 72 points across has ink of its own character.
    const auto ink = [&page](int left, int right, int top, int bottom) {
      int n = 0;
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) n += page.At(x, y)[0] < 128 ? 1 : 0;
      }
      return n;
    };
    for (int cell = 0; cell < 8; ++cell) {
      EXPECT_GT(ink(72 + 20 * cell + 1, 72 + 20 * cell + 19, 300 - 17, 300), 15) << "character " << cell + 1;
    }

    // "Caf" in the face's codes a half em (83 pixels) apart; then é as a glyph (stored and drawn, or drawn
    // once), " ¥ " in codes, € as a glyph.
    std::vector<std::string> cafe;
    for (const std::string& op : OperatorsFrom(listing, "codes=0043,0061,0066")) {
      const std::string name = op.substr(0, op.find(' '));
      if (name == "AM" || name == "FB" || op.find("codes=9363") != std::string::npos) break;  // the next line
      if (name == "DC" || name == "DD") cafe.push_back(op);
      if (name == "DH" || name == "DL" || name == "DE") cafe.push_back("glyph");
    }
    ASSERT_EQ(cafe.size(), 4u) << listing;
    EXPECT_NE(cafe[0].find("advance=83 "), std::string::npos) << cafe[0];
    EXPECT_EQ(cafe[1], "glyph");
    EXPECT_EQ(cafe[2].rfind("DC ", 0), 0u) << cafe[2];
    EXPECT_NE(cafe[2].find("advance=83 count=6 codes=0020,005C,0020"), std::string::npos) << cafe[2];
    EXPECT_EQ(cafe[3], "glyph");
    // The é (the fourth half-em cell) and the € (the eighth) stand on the baseline, where the face's default
    // character, a dot at half height, has no ink.
    EXPECT_GT(ink(72 + 30, 72 + 40, 400 - 3, 400), 3) << "é";
    EXPECT_GT(ink(72 + 70, 72 + 80, 400 - 3, 400), 3) << "€";

    // 田𠮷𠀋田: the face's code of 田, one glyph for each pair, 田 again; then the TrueType line's three glyphs.
    std::vector<std::string> pairs;
    for (const std::string& op : OperatorsFrom(listing, "codes=9363")) {
      const std::string name = op.substr(0, op.find(' '));
      if (name == "DC" || name == "DD") pairs.push_back(op.substr(op.find("codes=")));
      if (name == "DH" || name == "DL" || name == "DE") pairs.push_back("glyph");
      if (name == "FB") break;
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"codes=9363", "glyph", "glyph", "codes=9363", "glyph", "glyph", "glyph"}))
        << listing;
    // On the page (20 points a full em): 田 72-92, 𠮷 as the face's half-em default character 92-102, 𠀋 102-122,
    // 田 122-142 and nothing after; 𠮷 in the TrueType face one box 72-84, 田 84-104, 𠀋 104-124 and nothing after.
    EXPECT_GT(ink(104, 121, 500 - 17, 500), 15) << "𠀋 in the resident face";
    EXPECT_GT(ink(124, 141, 500 - 17, 500), 15) << "the second 田";
    EXPECT_EQ(ink(143, 170, 500 - 20, 503), 0) << "ink after the resident face's line";
    EXPECT_GT(ink(106, 123, 600 - 17, 600), 15) << "𠀋 in the TrueType face";
    EXPECT_EQ(ink(125, 160, 600 - 20, 603), 0) << "ink after the TrueType line";
  }
}

// Underline and strikeout go to the printer as filled bars along the line; between two words (three spaces,
// no ink of their own) the page shows the underline below the baseline and the strikeout above it.
TEST_F(TextHost, UnderlineAndStrikeoutBarsRunAcrossTheLine)
{
  constexpr int kDpi = 300;
  struct Case {
    const char* flag;
    bool below, above;
  };
  const Case cases[] = {{"", false, false}, {"underline", true, false}, {"strikeout", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const std::string tag = std::string("bar-") + c.flag;
    const std::string path = dir_ + "/" + tag + ".script";
    std::ofstream(path) << "bkmode transparent\nalign left baseline\nfont \"Sans\" 12 " << c.flag
                        << "\ntext 72 100 \"A   B\"\n";
    const Outcome run = Run(tag, Args(tag, {"--script", path}));
    ASSERT_EQ(run.Exit(), 0) << run.err;
    EXPECT_EQ(Operators(run.out, "CG").size(), c.below || c.above ? 1u : 0u) << run.out;
    const Picture page = ViewPage(tag, kDpi);
    ASSERT_FALSE(page.rgb.empty());
    // Dark pixels in the gap (83 to 87 points across) within 3 points below and 5 points above the baseline.
    const auto dark = [&](int fromPoint, int toPoint) {
      int n = 0;
      for (int y = fromPoint * kDpi / 72; y < toPoint * kDpi / 72; ++y) {
        for (int x = 83 * kDpi / 72; x < 87 * kDpi / 72; ++x) n += page.At(x, y)[0] < 128 ? 1 : 0;
      }
      return n;
    };
    EXPECT_EQ(dark(100, 103) > 0, c.below);
    EXPECT_EQ(dark(95, 100) > 0, c.above);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
