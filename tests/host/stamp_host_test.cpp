// A stamp made on the stamp page of the sample printer by the sheet script: the new-stamp dialog takes the typed
// name and text, the DEVMODE written after OK carries them, and the sample printed with that DEVMODE draws the
// stamp's text, as the job reader lists it.
#include <sstream>
#include <string>

#include "host_fixture.h"

namespace {

using hostfx::FieldText;
using hostfx::Outcome;

// Offsets of the stamp's name and text in the DEVMODE, with their capacities in bytes.
constexpr size_t kNameOffset = 382;
constexpr size_t kNameBytes = 66;
constexpr size_t kTextOffset = 448;
constexpr size_t kTextBytes = 130;

// The characters the listing's single-glyph runs (DC) draw, in order.
std::string DrawnGlyphs(const std::string& listing)
{
  std::string glyphs;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t op = line.find(' ');
    const size_t codes = line.find("codes=");
    if (op == std::string::npos || line.compare(op + 1, 3, "DC ") != 0 || codes == std::string::npos) continue;
    glyphs += static_cast<char>(std::stoul(line.substr(codes + 6, 4), nullptr, 16));
  }
  return glyphs;
}

using StampHost = hostfx::HostFixture;

TEST_F(StampHost, AStampMadeOnTheStampPagePrintsWithTheJob)
{
  const Outcome sheets = Sheets("stamp", "document",
                                "tab 3                # stamps and annotations\n"
                                "click 1358           # a new stamp\n"
                                "type 1369 \"Host stamp\"\n"
                                "type 1388 \"MIRELHOST\"\n"
                                "click 1408           # the dialog's OK: the stamp is stored and chosen\n"
                                "ok\n");
  ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
  EXPECT_NE(sheets.out.find("sheets: ok (result 1)"), std::string::npos) << sheets.out;
  EXPECT_EQ(sheets.out.find("fault"), std::string::npos) << sheets.out;
  const std::string bytes = Devmode("stamp");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  EXPECT_EQ(FieldText(bytes, kNameOffset, kNameBytes), "Host stamp");
  EXPECT_EQ(FieldText(bytes, kTextOffset, kTextBytes), "MIRELHOST");

  // Page 1 of the sample printed with that DEVMODE: its stamp is drawn over the page glyph by glyph.
  const std::string script = SampleFirstPage();
  ASSERT_FALSE(script.empty());
  const Outcome print = Run("print", Args("job", {"--script", script, "--job-devmode", DevmodePath("stamp")}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  EXPECT_EQ(DrawnGlyphs(print.out), "MIRELHOST") << print.out;
}

// Rows of the stamp list right after a stamp was made in the new-stamp dialog: the new stamp's row (after the
// "none" row and the six built-in stamps) chooses it again after another row was chosen, and the "none" row leaves
// the document without a stamp.
TEST_F(StampHost, TheListsRowsChooseTheirStampRightAfterTheDialog)
{
  struct Case {
    const char* tag;
    const char* made;  // the new stamp's name (the cases share the user's store)
    const char* choices;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"again", "First", "select 1361 1        # a built-in stamp\nselect 1361 7        # the new stamp's row\n", "First", "ONE"},
      {"none", "Second", "select 1361 0        # none\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const Outcome sheets = Sheets(c.tag, "document",
                                  std::string("tab 3\n"
                                              "click 1358\n"
                                              "type 1369 \"") +
                                      c.made +
                                      "\"\n"
                                      "type 1388 \"ONE\"\n"
                                      "click 1408\n" +
                                      c.choices + "ok\n");
    ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
    EXPECT_EQ(sheets.out.find("fault"), std::string::npos) << sheets.out;
    const std::string bytes = Devmode(c.tag);
    ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
    EXPECT_EQ(FieldText(bytes, kNameOffset, kNameBytes), c.name);
    EXPECT_EQ(FieldText(bytes, kTextOffset, kTextBytes), c.text);
  }
}

}  // namespace
