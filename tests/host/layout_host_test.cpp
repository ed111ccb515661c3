// The sample printer's dialogs as a person sees them: every page of the document and device sheets of both builds,
// every sub-dialog that scripts/gallery/ opens, the pages and sub-dialogs of the gallery's variant models and the
// dialog a printed document shows, checked for layout with the texts, fonts, values and places the driver gave
// them (the template check sees only what the templates hold); and the layout preview made over its placeholder.
// One host plays them all, painting only what each check reads.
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

// The value of a "KEY \"VALUE\"" line of a .variant file.
std::string VariantValue(const std::string& text, const std::string& key)
{
  const size_t at = text.find("\n" + key + " \"");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 3;
  return text.substr(start, text.find('"', start) - start);
}

// A gallery script as the check plays it: no pictures written (each check paints what it reads), every other step
// as the gallery takes it.
std::string WithoutSnapshots(const std::string& script)
{
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("snapshot")) out += line + "\n";
  }
  return out;
}

size_t CountLines(const std::string& text, const std::string& line)
{
  size_t count = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) count += l == line ? 1 : 0;
  return count;
}

struct View {
  std::string tag;
  std::string script;
};

// Every page in turn, then the sub-dialogs the gallery opens, each checked as it shows its values: the sheets of both
// builds on the sample, those of the variant models on printers of their own, and the start of a printed document
// that asks for authentication. Beside them the page-1 layout preview is read where it is made over placeholder
// 3620: sunken (a client edge) on the sample, which is of no plain model type; the paper-type details' duplex
// note shows only where its rule shows it, and the sample lacks the capability it needs, so it stays hidden.
TEST_F(LayoutHost, EveryViewOfEveryBuildAndModelAsShownIsLaidOutCleanly)
{
  ASSERT_FALSE(source_.empty());
  const std::string gallery = source_ + "/scripts/gallery/";
  ASSERT_TRUE(MirrorDriverFolder("driver"));
  for (const auto& entry : std::filesystem::directory_iterator(MIREL_GALLERY_MODELS)) {
    if (!entry.is_regular_file()) continue;
    std::error_code ec;
    std::filesystem::create_hard_link(entry.path(), driver_ + "/" + entry.path().filename().string(), ec);
    if (ec) std::filesystem::copy_file(entry.path(), driver_ + "/" + entry.path().filename().string(), ec);
    ASSERT_FALSE(ec) << entry.path() << ": " << ec.message();
  }
  std::vector<View> views;
  std::string runs;
  auto add = [&](const std::string& tag, const std::string& command, const std::string& script) {
    const std::string actions = dir_ + "/" + tag + ".actions";
    std::ofstream(actions) << "painting off\n" << script;
    runs += command + " --actions \"" + actions + "\" --stdout \"" + OutPath(tag) + "\"\n";
    views.push_back({tag, script});
  };
  const std::string preview[2] = {"tab 0\ncontrols \"page\"\ntab 1\nclick 1004\ncontrols \"dialog\"\nclick 1092\n",
                                  "tab 1\ncontrols \"page\"\n"};
  for (const char* build : {"print", "fax"}) {
    for (const char* kind : {"document", "device"}) {
      const std::string tag = std::string(build) + "-" + kind;
      const std::string script = WithoutSnapshots(hostfx::ReadText(gallery + tag + ".actions"));
      EXPECT_NE(script.find("layout"), std::string::npos) << gallery << tag << ".actions";
      const std::string first = std::string(kind) == "document" ? preview[std::string(build) == "fax"] : "";
      add(tag, std::string("sheets ") + kind + " --interface " + build + " --devmode \"" + DevmodePath(tag) + "\"",
          first + "layout pages\n" + script + "cancel\n");
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(gallery)) {
    if (entry.path().extension() != ".variant") continue;
    const std::string variant = entry.path().stem().string();
    const std::string text = "\n" + hostfx::ReadText(entry.path().string());
    for (const char* build : {"print", "fax"}) {
      for (const char* kind : {"document", "device"}) {
        const std::string tag = std::string(build) + "-" + variant + "-" + kind;
        const std::string source = gallery + build + "-" + kind + "." + variant + ".actions";
        if (!std::filesystem::exists(source)) continue;
        add(tag,
            std::string("sheets ") + kind + " --interface " + build + " --model " + VariantValue(text, "file") +
                " --printer \"Mirel " + variant + "\"" +
                (std::string(kind) == "document" ? " --devmode \"" + DevmodePath(tag) + "\"" : ""),
            "layout pages\n" + WithoutSnapshots(hostfx::ReadText(source)) + "cancel\n");
      }
    }
  }
  add("print-job",
      "--interface print --script \"" + SampleScript() + "\" --set 5203=1 --set 5164=1 --no-listing --out \"" + dir_ +
          "/print-job.prn\"",
      WithoutSnapshots(hostfx::ReadText(gallery + "print-job.actions")));
  const Outcome run = RunList("views", runs);
  ASSERT_NE(run.status, -1) << run.err;
  // Every sheet closes as its script closes it; the printed document stops where its authentication is cancelled.
  for (size_t i = 0; i < views.size(); ++i) {
    const bool stopped = views[i].tag == "print-job";
    EXPECT_NE(run.err.find("run " + std::to_string(i + 1) + (stopped ? " failed" : " succeeded")), std::string::npos)
        << views[i].tag << "\n" << run.err;
  }

  const std::map<std::string, bool> allowed = AllowList(source_);
  std::set<std::string> seen;
  std::map<std::string, std::string> outputs;
  for (const View& view : views) {
    SCOPED_TRACE(view.tag);
    const std::string out = hostfx::ReadText(OutPath(view.tag));
    outputs[view.tag] = out;
    EXPECT_EQ(out.find("fault"), std::string::npos) << out;
    std::istringstream lines(out);
    size_t checked = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("checked ")) ++checked;
      if (!line.starts_with("layout ")) continue;
      const std::string key = line.substr(7, line.find(':') - 7);
      seen.insert(key);
      EXPECT_TRUE(allowed.contains(key)) << "layout finding not in the allow-list: " << line;
    }
    // Every check of the script reached its window: a dialog that did not open leaves its check unmade.
    EXPECT_GE(checked, CountLines(view.script, "layout") + CountLines(view.script, "layout pages")) << out;
  }
  for (const auto& [key, live] : allowed) {
    EXPECT_TRUE(!live || seen.contains(key)) << "allow-list entry no longer found (remove it): live " << key;
  }

  for (const char* build : {"print", "fax"}) {
    SCOPED_TRACE(build);
    const std::string& out = outputs[std::string(build) + "-document"];
    if (std::string(build) == "print") {
      EXPECT_NE(out.find("control dialog 1562 "), std::string::npos) << out;
      EXPECT_EQ(out.find("control dialog 1573 "), std::string::npos) << out;
    }
    std::string placed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("control page 1186 ")) placed = line;
    }
    EXPECT_NE(placed.find(" sunken"), std::string::npos) << out;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
