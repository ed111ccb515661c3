// A stamp made on the stamp page of the sample printer by the sheet script: the new-stamp dialog takes the typed
// Japanese name and text (the text held to its bytes in the system's code page), the DEVMODE written after OK
// carries them, and a page printed with that DEVMODE draws the stamp's text, as the job reader lists it.
// Built-in stamp 1 prints its Japanese characters as shapes of their own.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::FieldText;
using hostfx::Outcome;

// Offsets of the stamp's name and text in the DEVMODE, with their capacities in bytes.
constexpr size_t kNameOffset = 382;
constexpr size_t kNameBytes = 66;
constexpr size_t kTextOffset = 448;
constexpr size_t kTextBytes = 130;

// The glyphs a job's listing defines and draws: each glyph outline it defines ("length=... points=..."), and
// each glyph it places (DI), by the offset of the glyph it names.
struct JobGlyphs {
  std::vector<std::string> outlines;
  std::vector<std::string> placed;
};

JobGlyphs ListedGlyphs(const std::string& listing)
{
  JobGlyphs glyphs;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (const size_t at = line.find("glyph outline "); at != std::string::npos) {
      glyphs.outlines.push_back(line.substr(at + 14, line.find(" operations") - at - 14));
    }
    if (line.find(" DI ") != std::string::npos) glyphs.placed.push_back(line.substr(line.find("offset=")));
  }
  return glyphs;
}

using StampHost = hostfx::HostFixture;

// A stamp text of 40 double-byte characters (80 bytes of code page 932), typed as a Japanese user types it; the
// text field holds 64 bytes, so the first 32 characters are kept.
constexpr char kTypedText[] = "社外秘扱いの書類ですので取り扱いには十分ご注意ください。よろしくお願いします。";
constexpr char16_t kKeptText[] = u"社外秘扱いの書類ですので取り扱いには十分ご注意ください。よろしく";

TEST_F(StampHost, AStampMadeOnTheStampPagePrintsWithTheJob)
{
  const Outcome sheets = Sheets("stamp", "document",
                                "tab 3                # stamps and annotations\n"
                                "select 1361 1        # built-in stamp 1, kept under its Japanese name\n"
                                "click 1359\n"
                                "click 1408\n"
                                "click 1358           # a new stamp\n"
                                "type 1369 \"ホストの印\"\n"
                                "type 1388 \"" + std::string(kTypedText) + "\"\n"
                                "click 1408           # the dialog's OK: the stamp is stored and chosen\n"
                                "ok\n");
  ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
  EXPECT_NE(sheets.out.find("sheets: ok (result 1)"), std::string::npos) << sheets.out;
  EXPECT_EQ(sheets.out.find("fault"), std::string::npos) << sheets.out;
  EXPECT_EQ(sheets.out.find("message 1: "), std::string::npos) << sheets.out;
  const std::string bytes = Devmode("stamp");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  EXPECT_EQ(hostfx::FieldWide(bytes, kNameOffset, kNameBytes), u"ホストの印");
  EXPECT_EQ(hostfx::FieldWide(bytes, kTextOffset, kTextBytes), kKeptText);

  // A line printed with that DEVMODE: its only text is the stamp, drawn glyph by glyph, each of the 32 characters
  // kept placed and each of its 26 different characters defined once, as a shape of its own.
  const std::string script = dir_ + "/line.script";
  std::ofstream(script) << "line 10 10 20 20\n";
  const Outcome print = Run("print", Args("job", {"--script", script, "--job-devmode", DevmodePath("stamp")}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  const JobGlyphs glyphs = ListedGlyphs(print.out);
  EXPECT_EQ(glyphs.placed.size(), 32u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.placed.begin(), glyphs.placed.end()).size(), 26u) << print.out;
  EXPECT_EQ(glyphs.outlines.size(), 26u) << print.out;
  for (const std::string& o : glyphs.outlines) EXPECT_EQ(o.find("points=0"), std::string::npos) << o;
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
    std::u16string name;
    const char* text;
  };
  const Case cases[] = {
      {"again", "最初の印", "select 1361 1        # a built-in stamp\nselect 1361 7        # the new stamp's row\n", u"最初の印", "ONE"},
      {"none", "Second", "select 1361 0        # none\n", u"", ""},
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
    EXPECT_EQ(hostfx::FieldWide(bytes, kNameOffset, kNameBytes), c.name);
    EXPECT_EQ(FieldText(bytes, kTextOffset, kTextBytes), c.text);
  }
}

// Each stamp dialog opens with its stamp's face chosen in the face list, though the machine has no font of that
// name: the layer lists the system faces its font rules stand in for. The new stamp takes the default font's face;
// built-in stamp 1 is in "MS Gothic", stamp 5 in "MS Mincho".
TEST_F(StampHost, EachStampDialogShowsItsStampsFaceChosen)
{
  struct Case {
    const char* label;
    const char* opener;
    const char* face;
  };
  const Case cases[] = {
      {"new", "click 1358            # a new stamp\n", "MS Gothic"},
      {"built-in-1", "select 1361 1\nclick 1359            # edit\n", "MS Gothic"},
      {"built-in-5", "select 1361 5\nclick 1359\n", "MS Mincho"},
  };
  std::string script = "tab 3\n";
  for (const Case& c : cases) script += std::string(c.opener) + "controls \"" + c.label + "\"\nclick 1091\n";
  // The angle typed in degrees stays in degrees once the edit is left (it is kept in tenths).
  script += "click 1358\ntype 1397 \"45\"\nclick 1383\ncontrols \"angle\"\nclick 1091\n";
  const Outcome sheets = Sheets("faces", "document", script + "ok\n");
  ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
  EXPECT_NE(sheets.out.find("control angle 1397 EDIT enabled text=\"45\"\n"), std::string::npos) << sheets.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string prefix = std::string("control ") + c.label + " 1371 COMBOBOX enabled ";
    const size_t at = sheets.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << sheets.out;
    const std::string line = sheets.out.substr(at, sheets.out.find('\n', at) - at);
    EXPECT_EQ(line.find("selected=-1"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("text=\"") + c.face + "\""), std::string::npos) << line;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Built-in stamp 1 is Japanese text ("社外秘"): printed over a page that holds no text of its own, the job's only
// glyphs are the stamp's, and each of its three characters is a shape of its own. A machine that matched the
// stamp's face to a font without those characters printed one missing-glyph shape three times.
TEST_F(StampHost, BuiltInStampOnePrintsItsThreeJapaneseCharacters)
{
  const std::string script = dir_ + "/line.script";
  std::ofstream(script) << "line 10 10 20 20\n";
  const Outcome print = Run("stamp1", Args("stamp1", {"--script", script, "--stamp", "1"}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  const JobGlyphs glyphs = ListedGlyphs(print.out);
  ASSERT_EQ(glyphs.outlines.size(), 3u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.placed.begin(), glyphs.placed.end()).size(), 3u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.outlines.begin(), glyphs.outlines.end()).size(), 3u) << print.out;
  for (const std::string& o : glyphs.outlines) EXPECT_EQ(o.find("points=0"), std::string::npos) << o;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
