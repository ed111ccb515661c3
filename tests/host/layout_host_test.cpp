// The sample printer's dialogs as a person sees them: every page of the document and device sheets of both builds
// and every sub-dialog that scripts/gallery/ opens, checked for layout with the texts, fonts and places the driver
// gave them (the template check sees only what the templates hold), and the layout preview made over its
// placeholder.
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class LayoutHost : public hostfx::HostFixture {};

struct SheetCase {
  const char* build;
  const char* kind;
};

constexpr SheetCase kSheets[] = {
    {"print", "document"},
    {"print", "device"},
    {"fax", "document"},
    {"fax", "device"},
};

// The reviewed exceptions of the shared allow-list, keyed "<template> <kind> <ids>" (with or without the "live"
// mark of findings only the shown dialogs have); the value says whether the entry is marked live.
std::map<std::string, bool> AllowList(const std::string& source)
{
  std::map<std::string, bool> out;
  std::istringstream in(hostfx::ReadText(source + "/tests/ui/dialog_layout_allow.txt"));
  for (std::string line; std::getline(in, line);) {
    std::string key = line.substr(0, line.find('#'));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.empty()) continue;
    const bool live = key.starts_with("live ");
    out[live ? key.substr(5) : key] = live;
  }
  return out;
}

// Every page in turn, then the sub-dialogs the gallery opens, each drawn and checked as it shows its values.
TEST_F(LayoutHost, EveryPageAndSubDialogAsShownIsLaidOutCleanly)
{
  ASSERT_FALSE(source_.empty());
  const std::map<std::string, bool> allowed = AllowList(source_);
  std::set<std::string> seen;
  for (const SheetCase& sheet : kSheets) {
    const std::string tag = std::string(sheet.build) + "-" + sheet.kind;
    SCOPED_TRACE(tag);
    const std::string gallery = hostfx::ReadText(source_ + "/scripts/gallery/" + tag + ".actions");
    EXPECT_NE(gallery.find("layout"), std::string::npos) << "scripts/gallery/" << tag << ".actions";
    const std::string folder = dir_ + "/" + tag;
    const Outcome run = Sheets(tag, sheet.kind, "layout pages\n" + gallery + "cancel\n",
                               {"--interface", sheet.build, "--snapshot", folder});
    EXPECT_EQ(run.Exit(), 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
    size_t opened = 0;
    for (size_t at = gallery.find("\nsnapshot"); at != std::string::npos; at = gallery.find("\nsnapshot", at + 1)) {
      ++opened;
    }
    size_t drawn = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("snapshot: ")) ++drawn;
      if (!line.starts_with("layout ")) continue;
      const std::string key = line.substr(7, line.find(':') - 7);
      seen.insert(key);
      EXPECT_TRUE(allowed.contains(key)) << "layout finding not in the allow-list: " << line;
    }
    EXPECT_GE(drawn, opened) << run.out;
  }
  for (const auto& [key, live] : allowed) {
    EXPECT_TRUE(!live || seen.contains(key)) << "allow-list entry no longer found (remove it): live " << key;
  }
}

// The layout preview of page 1 is the picture the page makes over placeholder 3620 when it opens: sunken (a client
// edge) on the sample, which is of no plain model type. The paper-type details' duplex note shows only where its
// rule shows it: the sample lacks the capability it needs, so the note stays hidden.
TEST_F(LayoutHost, TheLayoutPreviewIsMadeOverItsPlaceholder)
{
  for (const char* build : {"print", "fax"}) {
    SCOPED_TRACE(build);
    // The fax build's first tab is the fax page; the layout preview is on the paper page after it.
    const bool print = std::string(build) == "print";
    const std::string tab = print ? "0" : "1";
    const std::string covers = print ? "tab 1\nclick 1004\ncontrols \"dialog\"\nclick 1092\n" : "";
    const Outcome run = Sheets(std::string("preview-") + build, "document",
                               "tab " + tab + "\ncontrols \"page\"\n" + covers + "cancel\n", {"--interface", build});
    EXPECT_EQ(run.Exit(), 0) << run.out << run.err;
    if (print) {
      EXPECT_NE(run.out.find("control dialog 1562 "), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("control dialog 1573 "), std::string::npos) << run.out;
    }
    std::string preview;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("control page 1186 ")) preview = line;
    }
    EXPECT_NE(preview.find(" sunken"), std::string::npos) << run.out;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
