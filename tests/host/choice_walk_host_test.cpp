// Every choice the document sheets show on the sample printer, followed from the page to the paper: the walk reads
// each page's controls and entries, chooses every other entry of every list, ticks each box, presses each radio
// and types the ends and a middle value of each number field, as a person does, and writes the DEVMODE the sheet
// gives at that moment (the sheet's Apply round, the one its OK runs before it closes); each DEVMODE then prints a
// three-page document, and its job is read for the effect the choice's label names: the value in the PJL header,
// the paper, tray or colour a page begins with, the turn of the page, the number of pages. Each message box a
// choice shows is read and must be the one its row expects. After the walk the person makes the choices of the
// sub-dialogs that the pages only open (binding edge, headers and page numbers, colour balance, the job memo) and
// presses OK: the sheet's own DEVMODE is printed and read from the paper. One sheets run to look at the pages and
// one list of runs (the walk and every print) a build.
#include <algorithm>
#include <array>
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
// that needs a text, a choice whose effect shows only beside another one. What the person does first and then,
// and when taking the choice back, first and last.
struct FollowUp {
  const char* build;  // nullptr: both
  int control;
  const char* entry;  // the start of the entry's text; nullptr for a box or every entry
  const char* before = "";
  const char* then = "";
  const char* undoFirst = "";
  const char* undoLast = "";
};
const FollowUp kFollowUps[] = {
    // The print build's user size opens its dialog, taken with its OK (the fax page has no such dialog).
    {"print", 1006, "ユーザー定義サイズ", "", "click 1092\n"},
    {nullptr, 3292, nullptr, "", "type 3294 \"walk\"\n", "type 3294 \"\"\n"},  // a job memo needs its text
    // A saved copy needs its folder and file name, a second copy its name; taken back, the box alone goes off.
    {nullptr, 1537, nullptr, "", "type 1539 \"C:/copies\"\ntype 1542 \"copy1\"\n"},
    {nullptr, 1544, nullptr, "", "type 1546 \"copy2\"\n"},
    // The page layout turns the cells of a sheet that holds more than one page: it is chosen at two pages a sheet.
    {"fax", 1009, nullptr, "select 1351 1\n", "", "", "\nselect 1351 0"},
    // The first page alone is stamped only when there is a stamp: the box waits for one (the walk meets it dimmed).
    {nullptr, 1362, nullptr, "select 1361 1\n", "", "", "\nselect 1361 0"},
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
// settings besides its own (a favourite moves many, a punch or a fold the output tray, four pages a sheet the
// page order): such a choice is taken back with the button, as a person does (the button is dimmed while the
// page shows the defaults).
constexpr int kPageDefaults = 1090;
constexpr int kMovesOthers[] = {1013, 1019, 1020, 1351};

// The choice with what it asks for besides.
Choice Made(const std::string& build, Choice choice)
{
  if (std::find(std::begin(kMovesOthers), std::end(kMovesOthers), choice.control) != std::end(kMovesOthers)) {
    choice.undo = "click " + std::to_string(kPageDefaults);
  }
  if (const FollowUp* f = FollowUpFor(build, choice.control, choice.index >= 0 ? choice.entry : std::string())) {
    choice.make = f->before + choice.make + "\n" + f->then;
    choice.undo = f->undoFirst + choice.undo + f->undoLast;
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
    // A dimmed control is walked when the choice that brings it out comes before it.
    const FollowUp* enabler = FollowUpFor(build, c.id, "");
    if (!c.enabled && (enabler == nullptr || *enabler->before == 0)) continue;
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

// ---- Jobs ----------------------------------------------------------------------------------------------------

// The lines of a job listing a choice may change: every PJL line and operator without its offset; the trace
// comments (EP) carry times and are left out.
std::vector<std::string> JobLines(const std::string& listing)
{
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string rest = line.substr(space + 1);
    if (rest.rfind("EP ", 0) != 0) lines.push_back(std::move(rest));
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

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// The pages a job prints: one page begin (Ec) each.
size_t PagesOf(const std::vector<std::string>& job) { return CountStarting(job, "Ec "); }

// The lines of each page of a job, from its begin (Ec) to its end (ED).
std::vector<std::vector<std::string>> Pages(const std::vector<std::string>& job)
{
  std::vector<std::vector<std::string>> pages;
  bool open = false;
  for (const std::string& line : job) {
    if (line.rfind("Ec ", 0) == 0) {
      pages.emplace_back();
      open = true;
    }
    if (open) pages.back().push_back(line);
    if (line == "ED") open = false;
  }
  return pages;
}

// The pages the job draws on: those with a line besides their begin (Ec), transform (Aa), output (FB) and end
// (ED). A blank page carries no overlay either.
size_t DrawnPages(const std::vector<std::string>& job)
{
  size_t drawn = 0;
  bool open = false, ink = false;
  for (const std::string& line : job) {
    const std::string op = line.substr(0, line.find(' '));
    if (op == "Ec") {
      open = true;
      ink = false;
    } else if (op == "ED") {
      drawn += open && ink ? 1 : 0;
      open = false;
    } else if (open && op != "Aa" && op != "FB") {
      ink = true;
    }
  }
  return drawn;
}

// A mark is a part of a line; one that ends in '$' ends the line.
bool MarkOn(const std::string& line, const std::string& mark)
{
  if (mark.empty() || mark.back() != '$') return line.find(mark) != std::string::npos;
  const std::string end = mark.substr(0, mark.size() - 1);
  return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

size_t CountMarked(const std::vector<std::string>& lines, const std::string& mark)
{
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return MarkOn(line, mark); }));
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
  for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line.substr(0, 100);
  return text.empty() ? "no change" : text;
}

// ---- The walk's report ---------------------------------------------------------------------------------------

// The message boxes the walk's sheets showed, by number from 1 (the first line of each text), and how many had
// been shown at each DEVMODE written and each mark.
struct Boxes {
  std::map<int, std::string> texts;
  std::map<std::string, int> atDevmode;  // DEVMODE file -> boxes shown before it
  std::map<std::string, int> atMark;     // mark label -> boxes shown before it
};

Boxes ReadBoxes(const std::string& out)
{
  Boxes boxes;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int number = 0, count = 0;
    if (std::sscanf(line.c_str(), "message %d:", &number) == 1) {
      const size_t text = line.find(": ", line.find(" answered "));
      boxes.texts[number] = text == std::string::npos ? line : line.substr(text + 2);
    } else if (line.rfind("devmode: ", 0) == 0) {
      const size_t to = line.find(" written to "), after = line.rfind(" after ");
      if (to != std::string::npos && after != std::string::npos &&
          std::sscanf(line.c_str() + after, " after %d messages", &count) == 1) {
        boxes.atDevmode[line.substr(to + 12, after - to - 12)] = count;
      }
    } else if (line.rfind("mark ", 0) == 0) {
      const size_t end = line.find(" boxes=");
      if (end != std::string::npos && std::sscanf(line.c_str() + end, " boxes=%d", &count) == 1) {
        boxes.atMark[line.substr(5, end - 5)] = count;
      }
    }
  }
  return boxes;
}

// ---- What each choice must do ----------------------------------------------------------------------------------

// The effect a choice's label names, by build, page and control (and entry, where the entries of one list differ):
// lines the job must gain (each mark a part of such a line, "{}" standing for the entry's text), the number of
// pages it prints, the message the choice shows (the start of its text; every box is answered OK). A row with a
// reason is a choice that changes no job; its comment gives the place in the code that makes it so.
struct Expect {
  const char* build = nullptr;  // "print", "fax" or nullptr for both
  int page = 0;
  int control = 0;
  int index = -1;                // -1: every entry
  const char* entry = nullptr;   // with index -1: only the entries whose text starts so
  std::vector<std::string> marks;
  std::vector<std::string> onEveryPage;  // marks the job gains on each page it draws on
  std::vector<std::string> onFirstPageOnly;  // marks on the first page and no other
  int pages = 0;                 // the pages the job prints; 0: not counted
  const char* box = nullptr;     // the message the choice shows, "{}" standing for the entry's text
  const char* reason = nullptr;  // why the choice touches no job
  const char* refusal = nullptr; // the print must fail with this text: the driver refuses the choice as it stands
  int basisControl = 0;          // compared with the job of this choice (its entry below) instead of the default
  const char* basisEntry = nullptr;
};

std::string WithEntry(std::string text, const std::string& entry)
{
  if (const size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, entry);
  return text;
}

const std::string kQty = "PJL \"@PJL SET QTY=";
const std::string kDuplex = "PJL \"@PJL SET DUPLEX=ON\"";
const std::string kMediaSource = "PJL \"@PJL SET MEDIASOURCE=";
const std::string kTurned = "Aa matrix=[0 ";      // the page transform turns the page by a quarter
const std::string kHalfTurned = "Aa matrix=[-";  // by a half
const std::string kGreyPage = "Ec colour=1 ";    // a page begun in black and white
const std::string kColourPage = "Ec colour=2 ";  // in colour (automatic colour begins the blank page in black)

// The pages the walk's document prints on a sheet each.
constexpr int kWalkPages = 3;

// The reasons of the choices that touch no job.
// rset_BuildSnapshot: the job-collation flag needs copies other than 1, and sorting and grouping act between
// copies as collation does (another change is giving them their lines); the walk prints one copy.
constexpr const char* kOneCopy = "sorting and grouping act on more copies than the walk's one";
// dlg_FeatureListProc: selecting a row of list 3300 makes combo 3303 show that row's setting; nothing is set.
constexpr const char* kListItem = "chooses which item of the list its field below edits, no setting";
// The user paper slots are seeded with the size of model paper 9 (HandleUserPaperSize), A4 like the document.
constexpr const char* kUserSize = "a user size of A4's size prints on A4";
// ddm_GetFeatureAvailability: 293 puts the brightness, contrast and tone settings (273-288) in force, and the
// walk leaves them at their neutral values.
constexpr const char* kAdjustments = "switches the colour adjustments on, which stand at their neutral values";
// clr_PrepareImage: 291 is the image-enhancement switch of images, and the walk's pages hold no image.
constexpr const char* kImagesOnly = "acts on images, and the walk's pages hold none";

// The standard papers of the paper lists, with the paper code the page begins with.
struct Paper {
  const char* name;
  int code;
};
constexpr Paper kPapers[] = {{"レター", 2},       {"タブロイド", 13}, {"リーガル", 3},  {"エグゼクティブ", 1}, {"A3", 4},
                             {"A5", 6},          {"B5 (JIS)", 10},  {"封筒 Com10", 20}, {"封筒 DL", 27}};

// The print build's trays: the value its PJL line carries and the tray code the pages begin with.
struct Tray {
  int index;
  int source;
  int code;
};
constexpr Tray kTrays[] = {{1, 1, 3}, {2, 3, 4}, {3, 2, 5}, {4, 4, 7}, {5, 264, 8}};

// The built-in stamps (index in the stamp list) and how their ink reaches the page: a see-through pattern or a
// solid colour, both in the stamps' colour.
struct Stamp {
  int index;
  const char* paint;
};
constexpr Stamp kStamps[] = {{1, "AO x=0 y=0 target=2 kind=4 colour=FF3300"}, {2, "AM target=2 kind=4 colour=FF3300"},
                             {3, "AM target=2 kind=4 colour=FF3300"},          {4, "AM target=2 kind=4 colour=FF3300"},
                             {5, "AO x=0 y=0 target=2 kind=4 colour=FF3300"}, {6, "AO x=0 y=0 target=2 kind=4 colour=FF3300"}};

std::vector<Expect> Expectations()
{
  std::vector<Expect> rows = {
      // Document page. A favourite sets its settings: the sample's エコ印刷 prints in black and white on both sides;
      // its 製本 asks for a booklet, which this printer's finisher cannot make: the change is named, and the job is
      // the preset's two-sided one in the standard layout (no BOOKLET line).
      {.build = "print", .page = 0, .control = 1013, .index = 1,
       .marks = {kDuplex, "PJL \"@PJL SET RENDERMODE=GRAYSCALE\""}, .onEveryPage = {kGreyPage}},
      {.build = "print", .page = 0, .control = 1013, .index = 2,
       .marks = {kDuplex, "PJL \"@PJL SET BINDING=LONGEDGE\""}, .box = "お気に入り「製本」の設定は、"},
      {.page = 0, .control = 1011, .marks = {kQty + "{}\""}},  // copies typed
      {.build = "print", .page = 0, .control = 3837, .onEveryPage = {kTurned}},  // landscape
      {.build = "print", .page = 0, .control = 1012, .index = 1, .marks = {kDuplex, "PJL \"@PJL SET BINDING=LONGEDGE\""}},
      {.build = "print", .page = 0, .control = 1012, .index = 2, .marks = {kDuplex, "PJL \"@PJL SET BINDING=SHORTEDGE\""}},
      {.build = "print", .page = 0, .control = 1615, .index = 1, .marks = {"PJL \"@PJL SET RENDERMODE=GRAYSCALE\""},
       .onEveryPage = {kGreyPage}},
      // カラー begins every page in colour, the blank one too, which automatic colour begins in black and white.
      {.build = "print", .page = 0, .control = 1615, .index = 2, .onEveryPage = {kColourPage}},
      // doc_CheckSecurePrintPasscode: secure print with no passcode typed is refused at the start of the document.
      {.build = "print", .page = 0, .control = 1699, .index = 1, .refusal = "the driver stopped it (error 1223)"},
      {.build = "print", .page = 0, .control = 1699, .index = 2,
       .marks = {"PJL \"@PJL SET HOLD=2\"", "PJL \"@PJL SET HOLDTYPE=PROOF\""}},
      {.build = "print", .page = 0, .control = 1699, .index = 3,
       .marks = {"PJL \"@PJL SET HOLD=3\"", "PJL \"@PJL SET HOLDTYPE=STORE\""}},
      {.build = "print", .page = 0, .control = 1699, .index = 4,
       .marks = {"PJL \"@PJL SET HOLD=4\"", "PJL \"@PJL SET HOLDTYPE=DELAY\"", "PJL \"@PJL SET HOLDTIME="}},
      // Paper page. Sorting and grouping are named in the job; collation acts between copies. The trays are below.
      {.build = "print", .page = 1, .control = 1214, .entry = "ソート", .marks = {"PJL \"@PJL SET OUTPUTMODE=SORT\""}},
      {.build = "print", .page = 1, .control = 1214, .entry = "グループ", .marks = {"PJL \"@PJL SET OUTPUTMODE=GROUP\""}},
      {.build = "print", .page = 1, .control = 1031, .reason = kOneCopy},
      {.build = "print", .page = 1, .control = 1015, .entry = "フィニッシャー", .marks = {"PJL \"@PJL SET OUTBIN=20\""}},
      // The PJL line of 331 = 1 (自動) names the main tray already: OUTBIN=12.
      {.build = "print", .page = 1, .control = 1015, .entry = "本体トレイ",
       .reason = "自動 sends the sample's pages to the main tray already (OUTBIN=12)"},
      // Finishing: staple, punch and fold send their device codes (another change is mending their positions); a
      // punch moves the output to the finisher's tray, with a message.
      {.build = "print", .page = 1, .control = 1018, .marks = {"PJL \"@PJL SET STAPLE="}},
      {.build = "print", .page = 1, .control = 1019, .marks = {"PJL \"@PJL SET PUNCH=", "PJL \"@PJL SET OUTBIN=20\""},
       .box = "パンチ を {} にすると"},
      {.build = "print", .page = 1, .control = 1020, .marks = {"PJL \"@PJL SET FOLD="}},
      // Stamp page (the stamps are below). A saved copy stores the job under its file name; the second name draws the form saved under it.
      {.page = 3, .control = 1537, .marks = {"EE count=5 name=\"copy1\""}},
      {.page = 3, .control = 1544, .onEveryPage = {"Eg count=5 name=\"copy2\""}},
      // Other settings.
      {.build = "print", .page = 4, .control = 3300, .reason = kListItem},
      // job_SelectTray: 457 rules the tray only on a model that takes its tray from the paper source
      // (kCapTrayFromSource), which the sample is not.
      {.build = "print", .page = 4, .control = 3303,
       .reason = "the field of the list's first item, tray linking, which the sample's trays of one paper leave to the "
                 "device"},
      {.build = "print", .page = 4, .control = 3290, .pages = kWalkPages - 1},  // the blank page is left out
      {.build = "print", .page = 4, .control = 1044, .marks = {"PJL \"@PJL SET TONERSAVE=ON\""}},
      // The banner sheet's tray (458): no part of the job reads it; the renderer's cover and banner sheets take
      // their tray from 333 and 407.
      {.build = "print", .page = 4, .control = 3295, .reason = "the banner sheet's tray, which no line of the job reads"},
      // sheet_callback: the memo (5146, 5147) is the user's, in the printer's data that the sheet saves at its OK;
      // the walk's DEVMODE does not carry it. The closing print carries it.
      {.build = "print", .page = 4, .control = 3292,
       .reason = "the job memo is kept with the user's printer data at OK, which the closing print shows"},
      {.build = "print", .page = 4, .control = 3297, .marks = {"PJL \"@PJL SET FEEDORDER=REVERSE\""}},
      // The fax build's send page, with one recipient in its list. The kind of destination (4016) is that of the
      // number field 4018, which the next recipient added takes; the listed one keeps the kind it was added with.
      {.build = "fax", .page = 0, .control = 4016,
       .reason = "the kind of destination applies to the next number typed; the listed one keeps its own"},
      {.build = "fax", .page = 0, .control = 4010,  // timed send: the job carries its time
       .marks = {"PJL \"@PJL SET FAXSENDTIME=", "PJL \"@PJL SET FAXSENDDAY="}},
      {.build = "fax", .page = 0, .control = 4023, .marks = {"Ec colour=1 tray=0 "}, .pages = kWalkPages + 1},  // cover
      {.build = "fax", .page = 1, .control = 3837, .onEveryPage = {kTurned}},
      // The half turn: the fax's portrait pages turn under 縦向きのとき and 常に; lay_CellTransform turns under
      // 横向きのとき (437 = 1) only pages of a landscape layout.
      {.build = "fax", .page = 1, .control = 1353, .onEveryPage = {kHalfTurned}},
      {.build = "fax", .page = 1, .control = 1353, .index = 1,
       .reason = "the fax's pages are portrait: a half turn of landscape pages leaves them"},
      // Page layout at two pages a sheet: 縦向きで回転 (294 = 2) lays the sheet out landscape, and the cells no
      // longer turn. rset_DecodeLayout reads 294 = 1 as a portrait layout, which the portrait pages give already
      // (another change is mending how the layout and the orientation meet).
      {.build = "fax", .page = 1, .control = 1009, .index = 2, .marks = {"Aa "}, .basisControl = 1351, .basisEntry = "2"},
      {.build = "fax", .page = 1, .control = 1009, .index = 1, .reason = "a portrait layout, as the pages are",
       .basisControl = 1351, .basisEntry = "2"},
  };
  // Both builds' first page (the print build's 0, the fax build's 1): the standard papers by their paper code,
  // the user sizes and the zoom box without a zoom typed.
  for (const auto& [build, page] : {std::pair<const char*, int>{"print", 0}, {"fax", 1}}) {
    for (const int control : {1006, 1008}) {
      for (const Paper& p : kPapers) {
        rows.push_back({.build = build, .page = page, .control = control, .entry = p.name,
                        .onEveryPage = {" tray=2 paper=" + std::to_string(p.code) + "$"}});
      }
      rows.push_back({.build = build, .page = page, .control = control, .entry = "ユーザー定義", .reason = kUserSize});
    }
    // The output paper 原稿と同じ gives the document's own paper, A4.
    rows.push_back({.build = build, .page = page, .control = 1008, .entry = "A4",
                    .reason = "the document's own paper is the sheet 原稿と同じ gives"});
    // rset_DecodeLayout: without 1281 the scale is 100 whatever 263 holds.
    rows.push_back({.build = build, .page = page, .control = 1184, .reason = "the zoom box alone keeps the zoom at 100%"});
    // Pages per sheet (2, 4, 8, 16, 32): the three pages on two sheets at two a sheet, on one from four on; from
    // four on the page order of two a sheet gives way, with a message.
    rows.push_back({.build = build, .page = page, .control = 1351, .pages = 1, .box = "ページ集約 を {} にすると"});
    rows.push_back({.build = build, .page = page, .control = 1351, .index = 1, .pages = 2});
  }
  // The print build's trays: the tray named in the PJL header and on every page.
  for (const Tray& t : kTrays) {
    rows.push_back({.build = "print", .page = 1, .control = 1016, .index = t.index,
                    .marks = {kMediaSource + std::to_string(t.source) + "\""},
                    .onEveryPage = {" tray=" + std::to_string(t.code) + " "}});
  }
  for (const char* build : {"print", "fax"}) {
    // Colour page: black and white on every page; the near-grey switch prints the second page, black and a grey
    // that is nearly neutral, in black and white.
    rows.push_back({.build = build, .page = 2, .control = 1079, .index = 1,
                    .marks = {"PJL \"@PJL SET RENDERMODE=GRAYSCALE\""}, .onEveryPage = {kGreyPage}});
    rows.push_back({.build = build, .page = 2, .control = 1079, .index = 2, .onEveryPage = {kColourPage}});
    // The image quality (271) is named in the job header.
    rows.push_back({.build = build, .page = 2, .control = 1080, .entry = "高精細",
                    .marks = {"PJL \"@PJL SET IMAGEQUALITY=FINE\""}});
    rows.push_back({.build = build, .page = 2, .control = 1080, .entry = "高画質",
                    .marks = {"PJL \"@PJL SET IMAGEQUALITY=HIGH\""}});
    rows.push_back({.build = build, .page = 2, .control = 1093, .reason = kAdjustments});
    rows.push_back({.build = build, .page = 2, .control = 1353, .marks = {kGreyPage}});
    rows.push_back({.build = build, .page = 2, .control = 1225, .reason = kImagesOnly});
    for (const Stamp& s : kStamps) {
      rows.push_back({.build = build, .page = 3, .control = 1361, .index = s.index, .onEveryPage = {s.paint}});
    }
    // 先頭ページのみ with 社外秘 chosen: the stamp on the first page alone.
    rows.push_back({.build = build, .page = 3, .control = 1362, .onFirstPageOnly = {"colour=FF3300"}});
  }
  return rows;
}

// How closely a row names its choice: by index, by the start of its text, or the whole list.
int Precision(const Expect& row) { return row.index >= 0 ? 2 : row.entry != nullptr ? 1 : 0; }

bool Matches(const Expect& row, const std::string& build, const Choice& choice)
{
  if (row.entry != nullptr && choice.entry.rfind(row.entry, 0) != 0) return false;
  return (row.build == nullptr || build == row.build) && row.page == choice.page && row.control == choice.control &&
         (row.index < 0 || row.index == choice.index);
}

// The most precise row for the choice: one for its entry before one for its whole list.
const Expect* RowFor(const std::vector<Expect>& rows, const std::string& build, const Choice& choice)
{
  const Expect* found = nullptr;
  for (const Expect& row : rows) {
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

// ---- The closing choices: sub-dialogs and OK ------------------------------------------------------------------

// The binding edges of the paper-detail sub-sheet's list 1006, each printed with a binding margin of 20 mm: the
// first three with the DEVMODE of the sheet's Apply round, the last with the one its OK gives.
struct Binding {
  int index;
  const char* label;
  int edge;  // 0 left, 1 top, 2 right, 3 bottom of the sheet
};
constexpr Binding kBindings[] = {{2, "上", 1}, {3, "右", 2}, {4, "下", 3}, {1, "左", 0}};
constexpr const Binding& kLastBinding = kBindings[std::size(kBindings) - 1];
constexpr double kGutterMm = 20;
constexpr int kViewDpi = 50;
constexpr std::uint8_t kAnnotationBlue[3] = {51, 102, 204};  // 青 of the annotations' colour list

// What the person does after the walk: the page number at the bottom left and the date at the top left, in blue;
// the yellow shadow one step darker than neutral, the other eleven levels left alone; the job memo ticked with
// its text; then the binding edges with a 20 mm margin, each but the last taken with the sheet's Apply, the last
// (left, which keeps the date on the sheet) with its OK. Each dialog is taken with its OK and the annotations and
// colour balance are opened again to be read.
std::string ClosingActions(const std::string& devmodeOf)
{
  std::string actions = "mark closing\n"
                        "tab 3\nclick 1091\n"
                        "select 1578 3\nclick 1369\nclick 1606\n"  // ページ番号, at the bottom left
                        "select 1578 4\nclick 1369\nclick 1603\n"  // 日付, at the top left
                        "select 1587 4\n"                          // 青
                        "click 1092\nclick 1091\nentries \"annotations\"\nclick 1091\n"
                        "tab 2\nclick 1091\nclick 1227\nselect 1226 3\ntype 2602 \"-1\"\nkey tab\nclick 1\n"
                        "click 1091\nselect 1226 3\ncontrols \"balance\"\nclick 2\n"
                        "tab 4\nclick 3292\ntype 3294 \"walk\"\n"
                        "tab 0\n";
  for (const Binding& b : kBindings) {
    actions += "click 1354\nselect 1006 " + std::to_string(b.index) + "\n";
    if (&b == &kBindings[0]) actions += "type 1204 \"20\"\n";
    actions += "controls \"bind" + std::to_string(b.index) + "\"\nclick 1\n";
    if (&b != &kLastBinding) actions += "devmode \"" + devmodeOf + "-bind" + std::to_string(b.index) + ".bin\"\n";
  }
  return actions + "mark closed\nok\n";
}

class ChoiceWalk : public hostfx::HostFixture {
 protected:
  [[nodiscard]] std::vector<std::string> Interface(const BuildCase& build) const
  {
    return {"--interface", build.name};
  }

  // One print of the script with the DEVMODE file, its listing to OutPath(tag).
  [[nodiscard]] std::string PrintWith(const BuildCase& build, const std::string& tag, const std::string& devmode,
                                      const std::string& script) const
  {
    // The fax build's start of the document shows its send sheet with the job's settings: the person sends.
    const std::string send = std::string(build.name) == "fax" ? " --actions \"" + dir_ + "/send.actions\"" : "";
    return "--interface " + std::string(build.name) + send + " --job-devmode \"" + devmode + "\" --script \"" +
           script + "\" --out \"" + dir_ + "/" + tag + ".prn\" --stdout \"" + OutPath(tag) + "\"\n";
  }

  [[nodiscard]] std::vector<std::string> Job(const std::string& tag) const
  {
    return JobLines(hostfx::ReadText(OutPath(tag)));
  }

  // The blank margin on each edge of a sheet, in millimetres: the rows and columns between the paper's edge and
  // the first black pixel.
  static std::array<double, 4> BlankEdges(const Picture& sheet)
  {
    int left = sheet.width, top = sheet.height, right = -1, bottom = -1;
    for (int y = 0; y < sheet.height; ++y) {
      for (int x = 0; x < sheet.width; ++x) {
        const std::uint8_t* p = sheet.At(x, y);
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) continue;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
    const double mm = 25.4 / kViewDpi;
    return {left * mm, top * mm, (sheet.width - 1 - right) * mm, (sheet.height - 1 - bottom) * mm};
  }

  // The closing print of the print build: the binding margin of each edge on its edge, the headers level, the
  // colour balance as typed, the memo after OK.
  void CheckClosing(const std::string& name, const std::string& walkOut, const Boxes& boxes)
  {
    const auto before = boxes.atMark.find("closing"), after = boxes.atMark.find("closed");
    ASSERT_TRUE(before != boxes.atMark.end() && after != boxes.atMark.end()) << walkOut;
    EXPECT_EQ(after->second, before->second) << "the closing choices showed a message";
    constexpr const char* kEdges[] = {"left", "top", "right", "bottom"};
    Picture sheet;  // the last sheet, which carries the headers
    for (const Binding& b : kBindings) {
      SCOPED_TRACE(std::string("binding edge ") + b.label);
      const std::string shown = "control bind" + std::to_string(b.index) + " 1006 COMBOBOX enabled items=5 selected=" +
                                std::to_string(b.index) + " text=\"" + b.label + "\"";
      EXPECT_NE(walkOut.find(shown), std::string::npos) << shown;
      sheet = ViewPage(name + "-bind" + std::to_string(b.index), kViewDpi);
      const std::array<double, 4> blank = BlankEdges(sheet);
      for (int e = 0; e < 4; ++e) {
        if (e == b.edge) {
          EXPECT_NEAR(blank[e], kGutterMm, 1.5) << "the binding margin on the " << kEdges[e];
        } else {
          EXPECT_LT(blank[e], kGutterMm / 2) << "a margin as wide as the binding on the " << kEdges[e];
        }
      }
    }
    const std::string last = name + "-bind" + std::to_string(kLastBinding.index);
    const std::vector<std::string> job = Job(last);
    // Headers and page numbers: every font of the job stands level (no turn in the font matrix), and the date's
    // ink runs across the sheet, not up it.
    for (const std::string& line : job) {
      float m[4] = {};
      if (std::sscanf(line.c_str(), "Db matrix=[%f %f %f %f", &m[0], &m[1], &m[2], &m[3]) == 4) {
        EXPECT_TRUE(m[1] == 0 && m[2] == 0) << "a turned font: " << line;
      }
    }
    int left = sheet.width, right = -1, top = sheet.height, bottom = -1, below = 0;
    for (int y = 0; y < sheet.height; ++y) {
      for (int x = 0; x < sheet.width; ++x) {
        if (!std::equal(kAnnotationBlue, kAnnotationBlue + 3, sheet.At(x, y))) continue;
        if (y >= sheet.height / 2) {
          ++below;
          continue;
        }
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_LT(left, right) << "no date at the top of the sheet";
    EXPECT_GT(right - left, 4 * (bottom - top)) << "the date is not level";
    EXPECT_LT(left, sheet.width / 4);
    EXPECT_GT(below, 0) << "no page number at the bottom of the sheet";
    for (const char* entry : {"entry annotations 1578 3: ページ番号\tオン\t左下", "entry annotations 1578 4: 日付\tオン\t左上"}) {
      EXPECT_NE(walkOut.find(entry), std::string::npos) << entry;
    }
    // Colour balance: the yellow shadow kept at -1 (its lane's lowest bit 0x10000 two steps up), the levels left
    // alone neutral (0: the lowest bit three steps up), read from the job and from the dialog opened again.
    for (const std::string line : {"PJL \"@PJL SET COLORBALANCE=ON\"", "PJL \"@PJL SET YELLOWSHADOW=262144\"",
                                   "PJL \"@PJL SET YELLOWHIGHLIGHT=8\"", "PJL \"@PJL SET YELLOWMIDTONE=2048\"",
                                   "PJL \"@PJL SET CYANSHADOW=524288\"", "PJL \"@PJL SET ALLHIGHLIGHT=8\"",
                                   "PJL \"@PJL SET JOBMEMO=walk\""}) {
      EXPECT_NE(std::find(job.begin(), job.end(), line), job.end()) << line;
    }
    for (const char* field : {"control balance 2600 EDIT enabled sunken text=\"0\"",
                              "control balance 2601 EDIT enabled sunken text=\"0\"",
                              "control balance 2602 EDIT enabled sunken text=\"-1\""}) {
      EXPECT_NE(walkOut.find(field), std::string::npos) << field;
    }
  }

  void WalkBuild(const BuildCase& build)
  {
    const std::string name = build.name;
    const bool printBuild = name == "print";
    std::string look;
    for (int t = 0; t < build.tabs; ++t) {
      look += "tab " + std::to_string(t) + "\ncontrols \"p" + std::to_string(t) + "\"\nentries \"p" +
              std::to_string(t) + "\"\n";
    }
    const Outcome seen = Sheets(name + "-look", "document", look + "cancel\n", Interface(build));
    ASSERT_EQ(seen.Exit(), 0) << seen.out << seen.err;
    const std::vector<Choice> choices = ChoicesOf(name, ReadSheet(seen.out));
    ASSERT_FALSE(choices.empty()) << seen.out;

    // The walk: each choice made, its DEVMODE written, the choice taken back and a mark, which tells the messages
    // the choice showed from those of taking it back; after each page the DEVMODE again, which must print as the
    // untouched sheet does. Then the closing choices and OK. The walk is the first run of the list, the prints
    // follow it.
    const std::string pages = source_ + "/tests/host/data/walk_pages.script";
    const std::string fill = dir_ + "/fill.script";  // a page black to its printable edges
    std::ofstream(fill) << "pen none\nbrush solid 0 0 0\nrect 0 0 600 860\n";
    std::string walk = "painting off\naccept\n" + std::string(build.setup) + "tab 0\ndevmode \"" +
                       DevmodePath(name + "-default") + "\"\nmark start\n";
    std::string runs;
    std::map<std::string, int> runOf;  // tag -> its run in the list, from 1 (the walk is run 1)
    auto print = [&](const std::string& tag, const std::string& devmode, const std::string& script) {
      runs += PrintWith(build, tag, devmode, script);
      runOf[tag] = static_cast<int>(runOf.size()) + 2;
    };
    print(name + "-default", DevmodePath(name + "-default"), pages);
    int page = -1;
    auto closePage = [&] {
      if (page < 0) return;
      const std::string tag = name + "-after-" + std::to_string(page);
      walk += "devmode \"" + DevmodePath(tag) + "\"\n";
      print(tag, DevmodePath(tag), pages);
    };
    for (size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      if (c.page != page) {
        closePage();
        page = c.page;
        walk += "tab " + std::to_string(page) + "\n";
      }
      const std::string tag = name + "-" + std::to_string(i);
      walk += c.make + (c.make.back() == '\n' ? "" : "\n") + "devmode \"" + DevmodePath(tag) + "\"\n" + c.undo +
              "\nmark " + tag + "\n";
      print(tag, DevmodePath(tag), pages);
    }
    closePage();
    const std::string ok = name + "-ok";
    if (printBuild) {
      walk += ClosingActions(dir_ + "/" + name);
      for (const Binding& b : kBindings) {
        const std::string tag = name + "-bind" + std::to_string(b.index);
        print(tag, &b == &kLastBinding ? DevmodePath(ok) : DevmodePath(tag), fill);
      }
    } else {
      // Taken back and closed with OK, the sheet gives the DEVMODE the untouched sheet gave.
      walk += "ok\n";
      print(ok, DevmodePath(ok), pages);
    }
    std::ofstream(dir_ + "/" + name + "-walk.actions") << walk;
    // The send sheet is only answered: it need not be drawn.
    std::ofstream(dir_ + "/send.actions") << "painting off\nok\n";
    const std::string walkLine = "sheets document --interface " + name + " --actions \"" + dir_ + "/" + name +
                                 "-walk.actions\" --devmode \"" + DevmodePath(ok) + "\" --stdout \"" +
                                 OutPath(name + "-walk") + "\"\n";
    const Outcome ran = RunList(name + "-runs", walkLine + runs);
    const std::map<int, std::string> failedRuns = FailedRuns(ran.err);
    ASSERT_FALSE(failedRuns.contains(1)) << "the walk: " << failedRuns.at(1) << "\n" << ran.err.substr(0, 4000);
    ASSERT_FALSE(failedRuns.contains(2)) << failedRuns.at(2);
    const std::string walkOut = hostfx::ReadText(OutPath(name + "-walk"));
    EXPECT_EQ(walkOut.find("\nfault: "), std::string::npos) << walkOut.substr(walkOut.find("\nfault: "), 400);
    const Boxes boxes = ReadBoxes(walkOut);

    const std::vector<std::string> base = Job(name + "-default");
    ASSERT_EQ(PagesOf(base), static_cast<size_t>(kWalkPages));
    std::vector<std::string> failures;
    for (int p = 0; p < build.tabs; ++p) {
      const std::string tag = name + "-after-" + std::to_string(p);
      if (!runOf.contains(tag)) continue;
      if (const auto after = Job(tag); after != base) {
        failures.push_back("page " + std::to_string(p) + " taken back, the default job, " + Joined(Missing(after, base)));
      }
    }
    if (!printBuild && Job(ok) != base) failures.push_back("taken back and closed with OK, " + Joined(Missing(Job(ok), base)));

    const std::vector<Expect> rows = Expectations();
    std::map<std::pair<int, std::string>, size_t> choiceOf;  // (control, entry) -> choice
    for (size_t i = 0; i < choices.size(); ++i) choiceOf[{choices[i].control, choices[i].entry}] = i;
    int shown = boxes.atMark.contains("start") ? boxes.atMark.at("start") : 0;
    for (size_t i = 0; i < choices.size(); ++i) {
      const Choice& c = choices[i];
      const std::string tag = name + "-" + std::to_string(i);
      const std::string setting = "page " + std::to_string(c.page) + " control " + std::to_string(c.control) + ", " +
                                  Quoted(c.entry) + ", ";
      const Expect* expect = RowFor(rows, name, c);
      // The messages the choice showed, between the mark of the choice before and its DEVMODE.
      const auto devmode = boxes.atDevmode.find(DevmodePath(tag));
      const int made = devmode != boxes.atDevmode.end() ? devmode->second : shown;
      std::string wanted = expect != nullptr && expect->box != nullptr ? WithEntry(expect->box, c.entry) : "";
      for (int n = shown + 1; n <= made; ++n) {
        const std::string& text = boxes.texts.count(n) ? boxes.texts.at(n) : std::string();
        if (!wanted.empty() && text.rfind(wanted, 0) == 0) {
          wanted.clear();
        } else {
          failures.push_back(setting + "showed a message no row expects: " + text);
        }
      }
      if (!wanted.empty()) failures.push_back(setting + "showed no message " + Quoted(wanted));
      if (const auto mark = boxes.atMark.find(tag); mark != boxes.atMark.end()) shown = mark->second;

      if (expect == nullptr) {
        failures.push_back(setting + "no row in the table of expectations");
        continue;
      }
      const auto failed = failedRuns.find(runOf[tag]);
      if (expect->refusal != nullptr) {
        if (failed == failedRuns.end() || failed->second.find(expect->refusal) == std::string::npos) {
          failures.push_back(setting + "the print refused with " + expect->refusal + ", " +
                             (failed == failedRuns.end() ? "it printed" : failed->second));
        }
        continue;
      }
      if (failed != failedRuns.end()) {
        failures.push_back(setting + "the print failed: " + failed->second);
        continue;
      }
      std::vector<std::string> basis = base;
      if (expect->basisControl != 0) {
        const auto b = choiceOf.find({expect->basisControl, expect->basisEntry});
        if (b == choiceOf.end()) {
          failures.push_back(setting + "no choice to compare with");
          continue;
        }
        basis = Job(name + "-" + std::to_string(b->second));
      }
      const std::vector<std::string> job = Job(tag);
      const std::vector<std::string> gained = Missing(job, basis);
      const size_t pagesPrinted = PagesOf(job), pagesDrawn = DrawnPages(job);
      if (expect->reason != nullptr) {
        if (job != basis) failures.push_back(setting + "no change (" + expect->reason + "), " + Joined(gained));
        continue;
      }
      if (expect->marks.empty() && expect->onEveryPage.empty() && expect->onFirstPageOnly.empty() &&
          expect->pages == 0) {
        failures.push_back(setting + "a row that names neither an effect nor why there is none");
        continue;
      }
      for (const std::vector<std::string>* marks : {&expect->marks, &expect->onEveryPage}) {
        for (const std::string& m : *marks) {
          const std::string mark = WithEntry(m, c.entry);
          if (CountMarked(gained, mark) == 0) failures.push_back(setting + mark + " gained, " + Joined(gained));
          if (marks == &expect->onEveryPage && CountMarked(job, mark) < pagesDrawn) {
            failures.push_back(setting + mark + " on each of the " + std::to_string(pagesDrawn) + " pages, " +
                               std::to_string(CountMarked(job, mark)) + " times");
          }
        }
      }
      const std::vector<std::vector<std::string>> sides = Pages(job);
      for (const std::string& mark : expect->onFirstPageOnly) {
        for (size_t n = 0; n < sides.size(); ++n) {
          if ((CountMarked(sides[n], mark) > 0) != (n == 0)) {
            failures.push_back(setting + mark + (n == 0 ? " not" : "") + " on page " + std::to_string(n + 1));
          }
        }
      }
      if (expect->pages != 0 && pagesPrinted != static_cast<size_t>(expect->pages)) {
        failures.push_back(setting + std::to_string(expect->pages) + " pages, " + std::to_string(pagesPrinted));
      }
    }
    // Every failure, not only the first.
    for (const std::string& failure : failures) ADD_FAILURE() << name << " build: " << failure;
    if (printBuild) CheckClosing(name, walkOut, boxes);
  }
};

TEST_F(ChoiceWalk, EveryChoiceOfThePrintBuildsDocumentSheetReachesTheJob) { WalkBuild(kBuilds[0]); }

TEST_F(ChoiceWalk, EveryChoiceOfTheFaxBuildsDocumentSheetReachesTheJob) { WalkBuild(kBuilds[1]); }

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
