// Every choice the document sheets show on the sample printer, followed from the page to the paper: the walk reads
// each page's controls and entries, chooses every other entry of every list, ticks each box, presses each radio
// and types the ends and a middle value of each number field, as a person does, and writes the DEVMODE the sheet
// gives at that moment; each DEVMODE then prints a two-page document, and its job (PJL lines and page operators)
// is compared with the job of the untouched sheet. Each choice must change the lines its setting drives, or stand
// in the table of choices that touch no job. One sheets run and one list of prints a build.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

// One control of a page as the sheets command's "controls" action reports it.
struct Control {
  int page = 0;
  int id = 0;
  std::string kind;
  bool enabled = false;
  int selected = -1;
  int check = -1;
  bool group = false;
  std::string text;
};

// What the discovery run saw of one build's document sheet.
struct Sheet {
  std::vector<Control> controls;
  std::map<std::pair<int, int>, std::vector<std::string>> entries;  // (page, list) -> entry texts
  std::map<std::pair<int, int>, std::pair<int, int>> ranges;        // (page, field or up-down) -> low, high
  std::set<std::pair<int, int>> boxes;                              // (page, check box)
};

// "pN" labels the controls of page N.
int PageOf(const std::string& label) { return label.size() > 1 ? std::stoi(label.substr(1)) : -1; }

Sheet ReadSheet(const std::string& out)
{
  Sheet sheet;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string what, label;
    words >> what >> label;
    if (what == "control") {
      Control c;
      c.page = PageOf(label);
      std::string state;
      words >> c.id >> c.kind >> state;
      c.enabled = state == "enabled";
      for (std::string word; words >> word;) {
        if (word.rfind("selected=", 0) == 0) c.selected = std::stoi(word.substr(9));
        if (word.rfind("check=", 0) == 0) c.check = std::stoi(word.substr(6));
        if (word == "group") c.group = true;
        if (word.rfind("text=", 0) == 0) {
          const size_t at = line.find(" text=\"");
          c.text = line.substr(at + 7, line.size() - at - 8);
          break;
        }
      }
      sheet.controls.push_back(c);
    } else if (what == "entry") {
      int id = 0;
      words >> id;
      const size_t colon = line.find(": ");
      sheet.entries[{PageOf(label), id}].push_back(colon == std::string::npos ? "" : line.substr(colon + 2));
    } else if (what == "range") {
      int id = 0, low = 0, high = 0;
      words >> id >> low >> high;
      sheet.ranges[{PageOf(label), id}] = {low, high};
    } else if (what == "box") {
      int id = 0;
      words >> id;
      sheet.boxes.insert({PageOf(label), id});
    }
  }
  return sheet;
}

// One choice a person makes: the actions that make it and those that take it back, and how it reads in a report.
struct Choice {
  int page = 0;
  int control = 0;
  std::string entry;  // the entry's text, the value typed, "ticked" or the radio's text
  int index = -1;     // the entry's position in its list, -1 for other controls
  std::string make;
  std::string undo;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Choices that ask more of a person before the sheet takes them: an entry that opens a dialog of its own, a box
// that needs a text. What the person does then, and first when taking the choice back.
struct FollowUp {
  const char* build;  // nullptr: both
  int control;
  const char* entry;  // the start of the entry's text; nullptr for a box
  const char* then;
  const char* undoFirst;
};
constexpr FollowUp kFollowUps[] = {
    // The print build's user size opens its dialog, taken with its OK (the fax page has no such dialog).
    {"print", 1006, "ユーザー定義サイズ", "click 1092\n", ""},
    {nullptr, 3292, nullptr, "type 3294 \"walk\"\n", "type 3294 \"\"\n"},  // a job memo needs its text
    // A saved copy needs its folder and file name, a second copy its name; taken back, the box alone goes off.
    {nullptr, 1537, nullptr, "type 1539 \"C:/copies\"\ntype 1542 \"copy1\"\n", ""},
    {nullptr, 1544, nullptr, "type 1546 \"copy2\"\n", ""},
};

const FollowUp* FollowUpFor(const std::string& build, int control, const std::string& entry)
{
  for (const FollowUp& f : kFollowUps) {
    if ((f.build == nullptr || build == f.build) && f.control == control &&
        (f.entry == nullptr || entry.rfind(f.entry, 0) == 0)) {
      return &f;
    }
  }
  return nullptr;
}

// Each page's button that puts its settings back to the printer's defaults, and the lists whose choice moves
// settings besides its own (a favourite moves many, a punch or a fold the output tray): such a choice is taken
// back with the button, as a person does (the button is dimmed while the page shows the defaults).
constexpr int kPageDefaults = 1090;
constexpr int kMovesOthers[] = {1013, 1019, 1020};

// The choice with what it asks for besides.
Choice Made(const std::string& build, Choice choice)
{
  if (std::find(std::begin(kMovesOthers), std::end(kMovesOthers), choice.control) != std::end(kMovesOthers)) {
    choice.undo = "click " + std::to_string(kPageDefaults);
  }
  if (const FollowUp* f = FollowUpFor(build, choice.control, choice.index >= 0 ? choice.entry : std::string())) {
    choice.make += std::string("\n") + f->then;
    choice.undo = f->undoFirst + choice.undo;
  }
  return choice;
}

// Every choice the sheet offers besides what it shows now, page by page, in the order of its controls.
std::vector<Choice> ChoicesOf(const std::string& build, const Sheet& sheet)
{
  std::vector<Choice> choices;
  const auto& cs = sheet.controls;
  for (size_t i = 0; i < cs.size(); ++i) {
    const Control& c = cs[i];
    if (!c.enabled) continue;
    const std::string id = std::to_string(c.id);
    if (const auto list = sheet.entries.find({c.page, c.id}); list != sheet.entries.end() && c.selected >= 0) {
      for (int k = 0; k < static_cast<int>(list->second.size()); ++k) {
        if (k == c.selected) continue;
        choices.push_back({c.page, c.id, list->second[k], k, "select " + id + " " + std::to_string(k),
                           "select " + id + " " + std::to_string(c.selected)});
      }
    } else if (sheet.boxes.contains({c.page, c.id})) {
      choices.push_back({c.page, c.id, c.check == 1 ? "cleared" : "ticked", -1, "click " + id, "click " + id});
    } else if (c.kind == "RADIO" && c.check == 0) {
      // Back to the radio of its group that is pressed now: the group runs between two controls that start one.
      size_t first = i, end = i + 1;
      while (first > 0 && !cs[first].group && cs[first - 1].page == c.page) --first;
      while (end < cs.size() && !cs[end].group && cs[end].page == c.page) ++end;
      for (size_t k = first; k < end; ++k) {
        if (cs[k].kind == "RADIO" && cs[k].check == 1) {
          choices.push_back({c.page, c.id, c.text, -1, "click " + id, "click " + std::to_string(cs[k].id)});
        }
      }
    } else if (c.kind == "EDIT" && i + 1 < cs.size() && cs[i + 1].kind == "msctls_updown32") {
      // A number field: its up-down control follows it and gives the range (under its own id when it names no
      // buddy).
      auto range = sheet.ranges.find({c.page, c.id});
      if (range == sheet.ranges.end()) range = sheet.ranges.find({c.page, cs[i + 1].id});
      if (range == sheet.ranges.end()) continue;
      const auto [low, high] = range->second;
      for (const int value : {low, low + (high - low) / 2, high}) {
        if (std::to_string(value) == c.text) continue;
        choices.push_back({c.page, c.id, std::to_string(value), -1, "type " + id + " " + Quoted(std::to_string(value)),
                           "type " + id + " " + Quoted(c.text)});
      }
    }
  }
  for (Choice& choice : choices) choice = Made(build, choice);
  return choices;
}

// The lines of a job listing a choice may change: the PJL lines and the operators that open, orient, eject and
// end the pages and the job, without their offsets (the trace comments carry times and are left out).
std::vector<std::string> JobLines(const std::string& listing)
{
  static const std::set<std::string> kPageOperators = {"PJL", "EA", "EB", "EE", "EH", "FA", "Ec", "Aa",
                                                       "AA",  "FB", "FC", "FE", "FH", "ED"};
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string rest = line.substr(space + 1);
    if (kPageOperators.contains(rest.substr(0, rest.find(' ')))) lines.push_back(rest);
  }
  return lines;
}

// The lines of one job that the other lacks, each line once.
std::vector<std::string> Missing(const std::vector<std::string>& from, const std::vector<std::string>& in)
{
  std::multiset<std::string> rest(in.begin(), in.end());
  std::vector<std::string> missing;
  for (const std::string& line : from) {
    if (auto it = rest.find(line); it != rest.end()) {
      rest.erase(it);
    } else if (std::find(missing.begin(), missing.end(), line) == missing.end()) {
      missing.push_back(line);
    }
  }
  return missing;
}

// The runs of a list that failed, by number, with the host's last message before the failure.
std::map<int, std::string> FailedRuns(const std::string& err)
{
  std::map<int, std::string> failed;
  std::istringstream in(err);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    int run = 0;
    if (std::sscanf(line.c_str(), "mirelhost: run %d", &run) == 1 && line.find(" failed (exit ") != std::string::npos) {
      failed[run] = last;
    } else if (line.rfind("mirelhost: run ", 0) != 0 && line.rfind("mirelhost: ", 0) == 0) {
      last = line.substr(11);
    }
  }
  return failed;
}

std::string Joined(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line;
  return text.empty() ? "no change" : text;
}

// What a choice must change in the job, by build, page and control (and entry, where the entries of one list
// differ): each mark is the start of a PJL line or page operator that must differ from the default job. A row
// without marks is a choice that touches no job, with its reason.
struct Expect {
  const char* build;  // "print", "fax" or nullptr for both
  int page;
  int control;
  int index;  // -1: every entry
  std::vector<std::string> marks;
  const char* reason = nullptr;  // why a choice touches no job
  const char* entry = nullptr;   // with index -1: only the entries whose text starts so
  const char* refusal = nullptr; // the print must fail with this text: the driver refuses the choice as it stands
};

const std::string kQty = "PJL \"@PJL SET QTY=";
const std::string kDuplex = "PJL \"@PJL SET DUPLEX=";
const std::string kBinding = "PJL \"@PJL SET BINDING=";
const std::string kRenderMode = "PJL \"@PJL SET RENDERMODE=";
const std::string kHold = "PJL \"@PJL SET HOLD=";
const std::string kHoldType = "PJL \"@PJL SET HOLDTYPE=";
const std::string kHoldKey = "PJL \"@PJL SET HOLDKEY=";
const std::string kMediaSource = "PJL \"@PJL SET MEDIASOURCE=";
const std::string kOutBin = "PJL \"@PJL SET OUTBIN=";
const std::string kPage = "Ec";         // a page's paper, tray and colour
const std::string kPlacement = "Aa";    // where and how large a page lies on the sheet (orientation, N-up)

// The reasons of the choices that touch no job line the walk compares.
constexpr const char* kOneCopy = "sorting and grouping act on more copies than the walk's one";
constexpr const char* kColours = "acts on the colours drawn, which the walk's page operators do not carry";
constexpr const char* kDrawing = "draws on the page (the stamp and text tests read it), no PJL line or page operator";
constexpr const char* kListItem = "chooses which item of the list its field below edits, no setting";

const std::vector<Expect> kExpected = {
    // Document page. A favourite sets its settings: both of the sample's print on both sides.
    {"print", 0, 1013, -1, {kDuplex}},
    {"print", 0, 1013, 1, {kDuplex, "PJL \"@PJL SET BOOKLET="}},
    {nullptr, 0, 1006, -1, {kPage}},   // paper size
    {"print", 0, 1008, -1, {kPage}},   // output paper
    {nullptr, 1, 1006, -1, {kPage}},
    {nullptr, 1, 1008, -1, {kPage}},
    // The document is A4, and the user sizes are A4 until a person saves one: the same sheet goes out.
    {nullptr, 0, 1006, -1, {}, "a user size of A4's size prints on A4", "ユーザー定義"},
    {nullptr, 1, 1006, -1, {}, "a user size of A4's size prints on A4", "ユーザー定義"},
    {nullptr, 0, 1008, -1, {}, "a user size of A4's size prints on A4", "ユーザー定義"},
    {nullptr, 1, 1008, -1, {}, "a user size of A4's size prints on A4", "ユーザー定義"},
    {nullptr, 0, 1008, -1, {}, "the document's own paper is the sheet 原稿と同じ gives", "A4"},
    {nullptr, 1, 1008, -1, {}, "the document's own paper is the sheet 原稿と同じ gives", "A4"},
    {nullptr, 0, 1184, -1, {}, "the zoom box alone keeps the zoom at 100%"},
    {nullptr, 1, 1184, -1, {}, "the zoom box alone keeps the zoom at 100%"},
    {nullptr, 0, 1011, -1, {kQty}},
    {nullptr, 0, 3837, -1, {kPlacement}},  // landscape
    {nullptr, 1, 3837, -1, {kPlacement}},
    {nullptr, 0, 1351, -1, {kPlacement}},  // pages per sheet
    {nullptr, 1, 1351, -1, {kPlacement}},
    {nullptr, 0, 1107, -1, {}, "the order of pages on a sheet acts only with more than one page a sheet"},
    {nullptr, 1, 1107, -1, {}, "the order of pages on a sheet acts only with more than one page a sheet"},
    {"print", 0, 1012, -1, {kDuplex, kBinding}},
    {"print", 0, 1615, 1, {kRenderMode, kPage}},  // greyscale
    {"print", 0, 1615, 2, {}, "automatic colour prints the colour document in colour already"},
    // Secure print with no passcode typed is refused at the start of the document, not sent with an empty key.
    {"print", 0, 1699, 1, {}, nullptr, nullptr, "the driver stopped it (error 1223)"},
    {"print", 0, 1699, 2, {kHold}},                       // proof print
    {"print", 0, 1699, 3, {kHold, kHoldType}},            // box store
    {"print", 0, 1699, 4, {kHold}},                       // timed print
    // Paper page.
    {"print", 1, 1016, -1, {kMediaSource, kPage}},
    {"print", 1, 1214, -1, {}, kOneCopy},
    {"print", 1, 1031, -1, {}, kOneCopy},
    {"print", 1, 1015, -1, {kOutBin}},
    {"print", 1, 1015, -1, {}, "自動 sends the sample's pages to the main tray already (OUTBIN=12)", "本体トレイ"},
    {"print", 1, 1018, -1, {"PJL \"@PJL SET STAPLE="}},
    {"print", 1, 1019, -1, {"PJL \"@PJL SET PUNCH="}},
    {"print", 1, 1020, -1, {"PJL \"@PJL SET FOLD="}},
    // Colour page.
    {nullptr, 2, 1079, 1, {kRenderMode, kPage}},
    {nullptr, 2, 1079, 2, {}, "automatic colour prints the colour document in colour already"},
    {nullptr, 2, 1080, -1, {}, kColours},
    {nullptr, 2, 1093, -1, {}, kColours},
    {nullptr, 2, 1353, -1, {}, kColours},
    {nullptr, 2, 1225, -1, {}, kColours},
    // Stamps.
    {nullptr, 3, 1361, -1, {}, kDrawing},
    {nullptr, 3, 1362, -1, {}, kDrawing},
    // A saved copy names its file in the job; the second box overlays the saved form its name gives.
    {nullptr, 3, 1537, -1, {"EE count="}},
    {nullptr, 3, 1544, -1, {}, "overlays the saved form its name gives, and the walk's printer holds no such form"},
    // Other settings.
    {"print", 4, 3300, -1, {}, kListItem},
    {"print", 4, 3303, -1, {}, "the field of the list's first item, tray linking, which the sample's trays of one "
                              "paper leave to the device"},
    {"print", 4, 3290, -1, {}, kDrawing},
    {"print", 4, 1044, -1, {}, "the walk's document has no blank page"},
    {"print", 4, 3295, -1, {}, "the tray of inserted sheets acts only with inserts"},
    // The memo is the user's (the printer's data, saved at OK), not the DEVMODE's: JobDetailsHost prints it after OK.
    {"print", 4, 3292, -1, {}, "the job memo is kept with the user's printer data at OK, which the walk's DEVMODE "
                              "taken before OK does not carry"},
    {"print", 4, 3297, -1, {}, "turns the order of the pages, which the drawing shows; the page operators stay"},
    // The fax build's send page, with one recipient in its list.
    {"fax", 0, 4016, -1, {}, "the kind of destination applies to the next number typed; the listed one keeps its own"},
    {"fax", 0, 4010, -1, {"PJL"}},  // timed send: the job carries its time
    {"fax", 0, 4023, -1, {kPage}},  // a cover sheet: a page of its own
    // The half turn: the fax's portrait pages turn under 縦向きのとき and 常に, not under 横向きのとき.
    {"fax", 1, 1353, -1, {kPlacement}},
    {"fax", 1, 1353, 1, {}, "the fax's pages are portrait: a half turn of landscape pages leaves them"},
    {"fax", 1, 1009, -1, {}, "the walk's pages are portrait, which the fax sends as they are"},
};

// Choices whose job is wrong today, each with why; a row comes out as its mend lands.
struct Known {
  const char* build;
  int page;
  int control;
  int index;
  const char* reason;
  const char* entry = nullptr;  // with index -1: only the entries whose text starts so
};

const std::vector<Known> kKnown = {
};

template <typename Row>
bool Matches(const Row& row, const std::string& build, const Choice& choice)
{
  if constexpr (requires { row.entry; }) {
    if (row.entry != nullptr && choice.entry.rfind(row.entry, 0) != 0) return false;
  }
  return (row.build == nullptr || build == row.build) && row.page == choice.page && row.control == choice.control &&
         (row.index < 0 || row.index == choice.index);
}

// How closely a row names its choice: by index, by the start of its text, or the whole list.
template <typename Row>
int Precision(const Row& row)
{
  return row.index >= 0 ? 2 : row.entry != nullptr ? 1 : 0;
}

// The most precise row for the choice: one for its entry before one for its whole list.
template <typename Row>
const Row* RowFor(const std::vector<Row>& rows, const std::string& build, const Choice& choice)
{
  const Row* found = nullptr;
  for (const Row& row : rows) {
    if (Matches(row, build, choice) && (found == nullptr || Precision(row) > Precision(*found))) found = &row;
  }
  return found;
}

struct BuildCase {
  const char* name;       // "print" or "fax"
  int tabs;               // pages of its document sheet
  const char* setup;      // what a person does first so that the sheet applies at all
};

constexpr BuildCase kBuilds[] = {
    {"print", 5, ""},
    // The fax sheet applies only with a recipient.
    {"fax", 4, "type 4018 \"0301111\"\nclick 4003\n"},
};

class ChoiceWalk : public hostfx::HostFixture {
 protected:
  [[nodiscard]] std::vector<std::string> Interface(const BuildCase& build) const
  {
    return {"--interface", build.name};
  }

  // One print of the two-page document with the DEVMODE file, its listing to OutPath(tag).
  [[nodiscard]] std::string PrintWith(const BuildCase& build, const std::string& tag, const std::string& devmode) const
  {
    // The fax build's start of the document shows its send sheet with the job's settings: the person sends.
    const std::string send = std::string(build.name) == "fax" ? " --actions \"" + dir_ + "/send.actions\"" : "";
    return "--interface " + std::string(build.name) + send + " --job-devmode \"" + devmode + "\" --script \"" +
           source_ + "/tests/host/data/two_pages.script\" --out \"" + dir_ + "/" + tag + ".prn\" --stdout \"" +
           OutPath(tag) + "\"\n";
  }

  void WalkBuild(const BuildCase& build)
  {
    const std::string name = build.name;
    std::string look;
    for (int t = 0; t < build.tabs; ++t) {
      look += "tab " + std::to_string(t) + "\ncontrols \"p" + std::to_string(t) + "\"\nentries \"p" +
              std::to_string(t) + "\"\n";
    }
    const Outcome seen = Sheets(name + "-look", "document", look + "cancel\n", Interface(build));
    ASSERT_EQ(seen.Exit(), 0) << seen.out << seen.err;
    const std::vector<Choice> choices = ChoicesOf(name, ReadSheet(seen.out));
    ASSERT_FALSE(choices.empty()) << seen.out;

    // The walk: each choice made, its DEVMODE written, the choice taken back; after each page the DEVMODE again,
    // which must print as the untouched sheet does.
    std::string walk = "painting off\naccept\n" + std::string(build.setup) + "tab 0\ndevmode \"" +
                       DevmodePath(name + "-default") + "\"\n";
    std::string runs;
    std::map<std::string, int> runOf;  // tag -> its run in the list, from 1
    auto print = [&](const std::string& tag) {
      runs += PrintWith(build, tag, DevmodePath(tag));
      runOf[tag] = static_cast<int>(runOf.size()) + 1;
    };
    print(name + "-default");
    int page = -1;
    auto closePage = [&] {
      if (page < 0) return;
      const std::string tag = name + "-after-" + std::to_string(page);
      walk += "devmode \"" + DevmodePath(tag) + "\"\n";
      print(tag);
    };
    for (size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      if (c.page != page) {
        closePage();
        page = c.page;
        walk += "tab " + std::to_string(page) + "\n";
      }
      const std::string tag = name + "-" + std::to_string(i);
      walk += c.make + (c.make.back() == '\n' ? "" : "\n") + "devmode \"" + DevmodePath(tag) + "\"\n" + c.undo + "\n";
      print(tag);
    }
    closePage();
    const Outcome walked = Sheets(name + "-walk", "document", walk + "cancel\n", Interface(build));
    ASSERT_EQ(walked.Exit(), 0) << walked.out << walked.err;
    // A print that fails is the finding of its choice; the list goes on with the next.
    std::ofstream(dir_ + "/send.actions") << "ok\n";
    const Outcome printed = RunList(name + "-prints", runs);
    const std::map<int, std::string> failedRuns = FailedRuns(printed.err);
    ASSERT_FALSE(failedRuns.contains(1)) << failedRuns.at(1);

    const std::vector<std::string> base = JobLines(hostfx::ReadText(OutPath(name + "-default")));
    ASSERT_FALSE(base.empty());
    std::vector<std::string> failures;
    for (int p = 0; p < build.tabs; ++p) {
      const std::string tag = name + "-after-" + std::to_string(p);
      if (!runOf.contains(tag)) continue;
      const auto after = JobLines(hostfx::ReadText(OutPath(tag)));
      if (after != base) {
        failures.push_back("page " + std::to_string(p) + " taken back, the default job, " +
                           Joined(Missing(after, base)));
      }
    }
    for (size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      const auto job = JobLines(hostfx::ReadText(OutPath(name + "-" + std::to_string(i))));
      std::vector<std::string> changed = Missing(job, base);
      const auto failed = failedRuns.find(runOf[name + "-" + std::to_string(i)]);
      const std::string found = failed != failedRuns.end() ? "the print failed: " + failed->second : Joined(changed);
      if (failed != failedRuns.end()) changed.clear();
      for (const std::string& line : Missing(base, job)) changed.push_back(line);
      const std::string setting = "page " + std::to_string(c.page) + " control " + std::to_string(c.control);
      const Expect* expect = RowFor(kExpected, name, c);
      std::string expected;
      bool good = false;
      if (expect == nullptr) {
        expected = "a row in the table of expectations";
      } else if (expect->refusal != nullptr) {
        expected = std::string("the print refused with ") + expect->refusal;
        good = failed != failedRuns.end() && failed->second.find(expect->refusal) != std::string::npos;
      } else if (expect->marks.empty()) {
        expected = "no change";
        good = job == base;
      } else {
        good = true;
        for (const std::string& mark : expect->marks) {
          expected += (expected.empty() ? "" : " and ") + mark;
          good = good && std::any_of(changed.begin(), changed.end(),
                                     [&](const std::string& line) { return line.rfind(mark, 0) == 0; });
        }
        expected += " changed";
      }
      // A known failure is left to its mend.
      if (!good && RowFor(kKnown, name, c) == nullptr) {
        failures.push_back(setting + ", " + Quoted(c.entry) + ", " + expected + ", " + found);
      }
    }
    // Every failure, not only the first.
    for (const std::string& failure : failures) ADD_FAILURE() << name << " build: " << failure;
  }
};

TEST_F(ChoiceWalk, EveryChoiceOfThePrintBuildsDocumentSheetReachesTheJob) { WalkBuild(kBuilds[0]); }

TEST_F(ChoiceWalk, EveryChoiceOfTheFaxBuildsDocumentSheetReachesTheJob) { WalkBuild(kBuilds[1]); }

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
