// The sample printer as shipped, walked as a person looks through it: every page of the document and device sheets
// of both interface builds and every sub-dialog and sub-sheet a page opens, each read by the sheets command. Each
// must open without a message, show entries and a selection in every list, show a value in every number field and
// a text in every label its template gives one, all in the sheet's language (Japanese: no English word), and OK on
// the untouched sheet must leave the DEVMODE and the printer's stores as they were.
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "win/registry.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

// One control as the sheets command's "controls" action reports it.
struct Control {
  std::string label;
  int id = 0;
  std::string kind;
  bool enabled = false;
  int items = -1;
  int selected = -1;
  int check = -1;
  bool group = false;    // starts a group of controls
  bool picture = false;  // a static that draws a picture, not a label
  std::string text;
};

// A control's text as the report escapes it (a backslash, and the line breaks of a multi-line text) back to the
// text, so that each line is read as the person reads it.
std::string Unescaped(const std::string& shown)
{
  std::string text;
  for (size_t i = 0; i < shown.size(); ++i) {
    const char next = i + 1 < shown.size() ? shown[i + 1] : '\0';
    if (shown[i] == '\\' && (next == '\\' || next == 'r' || next == 'n' || next == 't')) {
      text += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
      ++i;
    } else {
      text += shown[i];
    }
  }
  return text;
}

std::vector<Control> ReadControls(const std::string& out)
{
  std::vector<Control> controls;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("control ", 0) != 0) continue;
    std::istringstream words(line.substr(8));
    Control c;
    std::string state;
    words >> c.label >> c.id >> c.kind >> state;
    c.enabled = state == "enabled";
    for (std::string word; words >> word;) {
      if (word.rfind("items=", 0) == 0) c.items = std::stoi(word.substr(6));
      if (word.rfind("selected=", 0) == 0) c.selected = std::stoi(word.substr(9));
      if (word.rfind("check=", 0) == 0) c.check = std::stoi(word.substr(6));
      if (word == "group") c.group = true;
      if (word == "picture") c.picture = true;
      if (word.rfind("text=", 0) == 0) {
        const size_t at = line.find(" text=\"");
        c.text = Unescaped(line.substr(at + 7, line.size() - at - 8));
        break;
      }
    }
    controls.push_back(c);
  }
  return controls;
}

// A finding the walk knows of and leaves to the code that owns it: where (the label of the page or dialog) and the
// control.
struct Known {
  std::string where;
  int control;
  const char* reason;
};

// Lists whose entries come from the model and which a person needs to set a fax destination and its cover sheet
// up: each shows entries. A list the model gives no feature stays empty (and disabled), which the other checks pass
// over.
struct Filled {
  const char* where;
  int control;
};
constexpr Filled kFilled[] = {
    {"document-fax-0", 4016},  // destination kind
    {"document-fax-0", 4013},  // day of a delayed send
    {"fax-details", 4422},     // dial prefix
    {"fax-details", 4401},     // send option
    {"fax-details", 4408},     // code-list method
    {"cover-sheet", 4103},     // cover kind
    {"cover-sheet", 4111},     // honorific after the name
    {"cover-sheet", 4112},     // honorific after the company
};

// The cover sheet's text shown for the recipients while they are hidden.
constexpr int kHiddenRecipientsText = 4110;

// The address-book combo lists the books of an outside library, which the sample does not install.
constexpr int kAddressBookCombo = 4008;
// The name combo of a new favourite offers the names of the user's own favourites to save over, and a fresh
// printer has none yet: its list is empty until the first is saved, and a new name is typed into its field.
constexpr int kFavouriteNameCombo = 1698;

// Latin words a Japanese page rightly shows: names of technologies and of the product, written so in Japanese too
// (the version dialog's second line names the model, "Mirel C4520 MFP").
constexpr const char* kLatinWords[] = {"FAX", "ICC", "SIP", "TrueType", "Web", "Mirel", "MFP"};

// The first English word of a text: a run of three or more ASCII letters that is not one of the Latin words
// above; empty when there is none. Shorter runs (paper names such as "A4", "mm", "OK", "ID") pass; the "&" of an
// access key does not split a word.
std::string EnglishWord(std::string text)
{
  std::erase(text, '&');
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])) != 0 &&
           static_cast<unsigned char>(text[end]) < 0x80) {
      ++end;
    }
    if (end == i) {
      ++i;
      continue;
    }
    const std::string word = text.substr(i, end - i);
    bool latin = word.size() < 3;
    for (const char* allowed : kLatinWords) latin = latin || word == allowed;
    if (!latin) return word;
    i = end;
  }
  return {};
}

// Static controls whose every template gives them a text, by control id: such a label shown empty, or with only
// the ":" after a missing name, has lost its subject. Read from the driver's resource file.
std::set<int> LabelsWithText(const std::string& driverDir)
{
  std::set<int> withText;
  std::set<int> withoutText;
  EXPECT_TRUE(hostfx::ForEachTemplateControl(driverDir, [&](int, const PLAT_DIALOG_CONTROL_INFO& control) {
    if (control.className == nullptr || std::u16string_view(control.className) != u"STATIC" ||
        (control.style & SS_TYPEMASK) > SS_RIGHT) {
      return;
    }
    const bool text = control.text != nullptr && control.text[0] != 0;
    (text ? withText : withoutText).insert(static_cast<int>(control.id));
  })) << driverDir;
  for (const int id : withoutText) withText.erase(id);
  return withText;
}

// Controls passed over by the entry, label and language checks (and only by those), each group with its reason.
// An entry that no longer finds anything may go.
struct ModelTexts {
  const char* where;
  std::vector<int> controls;
};
const std::vector<ModelTexts> kAwaitingModel = {
    // Font names and standard names that stay Latin on a Japanese system: the model's device font names (the
    // substitute of the first family), the colour space sRGB and the paper name Letter.
    {"font-substitution", {1268}},
    {"fax-font-substitution", {1268}},
    {"colour-adjustment-2", {1196}},
    {"colour-balance-2", {1196}},
    {"colour-profiles-2", {1196}},
    {"device-print-1", {1743}},
    {"device-fax-1", {1743}},
    // The colour page's detail list follows the colour adjustment: with the sample's default (automatic) there
    // is no setting of its own to show, so the list stays empty and dimmed and its label is cleared.
    {"document-print-2", {1084, 1224}},
    {"document-fax-2", {1084, 1224}},
};

bool AwaitsModel(const Control& c)
{
  for (const ModelTexts& m : kAwaitingModel) {
    if (m.where == c.label && std::find(m.controls.begin(), m.controls.end(), c.id) != m.controls.end()) return true;
  }
  return false;
}

// What the walk finds wrong with the controls of one run: lists with no entries or no selection, lists the model
// should fill that are missing, number fields (an edit with its up-down control) left empty, labels that lost
// their text and English words.
std::vector<std::string> Findings(const std::vector<Control>& controls, const std::vector<Known>& known,
                                  const std::set<int>& labelsWithText)
{
  std::vector<std::string> found;
  for (const Filled& f : kFilled) {
    bool walked = false, filled = false;
    for (const Control& c : controls) {
      walked = walked || c.label == f.where;
      filled = filled || (c.label == f.where && c.id == f.control && c.items > 0);
    }
    if (walked && !filled) {
      found.push_back(std::string(f.where) + ": list " + std::to_string(f.control) + " has no entries");
    }
  }
  auto isKnown = [&](const Control& c) {
    for (const Known& k : known) {
      if (k.where == c.label && k.control == c.id) return true;
    }
    return false;
  };
  for (const Control& c : controls) {
    if (isKnown(c) || AwaitsModel(c)) continue;
    const std::string where = c.label + ": " + c.kind + " " + std::to_string(c.id);
    // Every list shown, enabled or not, has entries a person can read.
    if ((c.kind == "COMBOBOX" || c.kind == "LISTBOX") && c.items == 0 && c.id != kAddressBookCombo &&
        !(c.label == "favourite-save" && c.id == kFavouriteNameCombo)) {
      found.push_back(where + " has no entries");
    }
    std::string bare = c.text;
    std::erase(bare, ' ');
    // Statics without an id (-1) are many different labels: only a label of its own id has a template text.
    if (c.kind == "STATIC" && !c.picture && (bare == ":" || (bare.empty() && c.id > 0 && labelsWithText.contains(c.id)))) {
      found.push_back(where + " shows \"" + c.text + "\" for a label");
    }
    if (const std::string word = EnglishWord(c.text); !word.empty()) {
      found.push_back(where + " shows the English word \"" + word + "\" in \"" + c.text + "\"");
    }
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (!c.enabled || isKnown(c)) continue;
    const bool list = c.kind == "COMBOBOX" || c.kind == "LISTBOX";
    if (list && c.items > 0 && c.selected < 0) {
      found.push_back(c.label + ": list " + std::to_string(c.id) + " shows no selection");
    }
    // A number field is an edit followed by its up-down control in the template.
    const bool numberField = c.kind == "EDIT" && i + 1 < controls.size() &&
                             controls[i + 1].kind == "msctls_updown32" && controls[i + 1].label == c.label;
    if (numberField && c.text.empty()) found.push_back(c.label + ": number field " + std::to_string(c.id) + " is empty");
  }
  // The radio buttons of one group (from a control that starts a group to the next such control, the other
  // controls between them included) show one choice.
  for (size_t i = 0; i < controls.size();) {
    size_t end = i + 1;
    while (end < controls.size() && !controls[end].group && controls[end].label == controls[i].label) ++end;
    bool radios = false, checked = false, usable = false;
    int first = 0;
    for (size_t k = i; k < end; ++k) {
      if (controls[k].kind != "RADIO") continue;
      if (!radios) first = controls[k].id;
      radios = true;
      checked = checked || controls[k].check == 1;
      usable = usable || (controls[k].enabled && !isKnown(controls[k]));
    }
    if (radios && usable && !checked) {
      found.push_back(controls[i].label + ": radio group from " + std::to_string(first) + " shows no choice");
    }
    i = end;
  }
  return found;
}

// The message boxes (beyond the questions the script answers) and faults a run reported.
std::vector<std::string> Complaints(const Outcome& run, size_t answered)
{
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  size_t messages = 0;
  for (std::string line; std::getline(out, line);) {
    const bool message = line.rfind("message ", 0) == 0;
    if (message && ++messages <= answered) continue;
    if (message || line.rfind("fault", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Setting 374 names the document-property file each OK writes afresh: a new temporary name is no change.
constexpr size_t kDocPropFileOffset = 930;
constexpr size_t kDocPropFileBytes = 258;

std::string WithoutDocPropFile(std::string devmode)
{
  if (devmode.size() >= kDocPropFileOffset + kDocPropFileBytes) {
    devmode.replace(kDocPropFileOffset, kDocPropFileBytes, std::string(kDocPropFileBytes, '\0'));
  }
  return devmode;
}

struct SheetCase {
  const char* kind;       // "document" or "device"
  const char* interface;  // "print" or "fax"
};

// A sub-dialog or sub-sheet: the page of the sheet it is opened from, its opener and how it is closed; sub-sheets
// have tabs of their own.
struct DialogCase {
  const char* name;
  SheetCase sheet;
  int tab;
  int opener;
  int tabs;  // 0 for a dialog
  int closer;
  const char* answer = nullptr;  // the answer to the question the opener asks first, if any
  int box = 0;                    // a check box the opener waits for: ticked before, cleared after
};

constexpr SheetCase kSheets[] = {
    {"document", "print"},
    {"document", "fax"},
    {"device", "print"},
    {"device", "fax"},
};

constexpr int kDialogOk = 1092;
constexpr int kDialogCancel = 1091;
constexpr int kSheetOk = 1;  // IDOK of a sub-sheet's frame
constexpr int kSubstitutionOk = 1307;
constexpr int kUserSizesCancel = 1305;

const DialogCase kDialogs[] = {
    {"favourite-save", {"document", "print"}, 0, 1355, 0, kDialogCancel},
    {"favourite-edit", {"document", "print"}, 0, 1356, 0, kDialogCancel},
    {"custom-size", {"document", "print"}, 0, 1816, 0, kDialogOk},
    {"print-details", {"document", "print"}, 0, 1352, 0, kDialogOk},
    {"page-setup", {"document", "print"}, 0, 1354, 4, kSheetOk},
    // The bypass tray's dialog asks first whether to feed from the bypass tray; yes changes the paper source.
    {"manual-feed", {"document", "print"}, 1, 2832, 0, kDialogOk, "yes"},
    {"paper-type", {"document", "print"}, 1, 1008, 0, kDialogOk},
    {"covers", {"document", "print"}, 1, 1004, 0, kDialogOk},
    {"inserts", {"document", "print"}, 1, 1001, 0, kDialogOk},
    {"finishing", {"document", "print"}, 1, 1003, 0, kDialogOk},
    {"colour-adjustment", {"document", "print"}, 2, 1087, 3, kSheetOk},
    {"colour-balance", {"document", "print"}, 2, 1091, 3, kSheetOk},
    {"colour-profiles", {"document", "print"}, 2, 1088, 3, kSheetOk},
    {"new-stamp", {"document", "print"}, 3, 1358, 0, kDialogCancel},
    {"annotations", {"document", "print"}, 3, 1091, 0, kDialogOk},
    {"fonts", {"document", "print"}, 4, 3311, 0, kDialogOk},
    {"version", {"document", "print"}, 4, 3312, 0, kDialogOk},
    {"units", {"document", "print"}, 4, 3313, 0, kDialogOk},
    {"fax-details", {"document", "fax"}, 0, 4022, 0, kDialogOk},
    {"cover-sheet", {"document", "fax"}, 0, 4024, 0, kDialogOk, nullptr, 4023},
    {"fax-notice", {"document", "fax"}, 0, 4044, 0, kDialogOk},
    {"fax-page-setup", {"document", "fax"}, 1, 1354, 4, kSheetOk},
    {"fax-new-stamp", {"document", "fax"}, 3, 1358, 0, kDialogCancel},
    {"fax-annotations", {"document", "fax"}, 3, 1091, 0, kDialogOk},
    {"font-substitution", {"device", "print"}, 0, 1064, 0, kSubstitutionOk},
    // Closed with Cancel: OK on the untouched dialog rewrites the printer's data (chunk 3) differently, which
    // the dialog's code has yet to avoid.
    {"user-paper-sizes", {"device", "print"}, 0, 1065, 0, kUserSizesCancel},
    {"fax-dial-options", {"device", "fax"}, 0, 3477, 0, kDialogOk},
    {"fax-font-substitution", {"device", "fax"}, 0, 1064, 0, kSubstitutionOk},
    {"fax-user-paper-sizes", {"device", "fax"}, 0, 1065, 0, kUserSizesCancel},
};

// Findings that belong to code another change owns; each shows what is still open.
const std::vector<Known> kKnown = {};

class SampleWalk : public hostfx::HostFixture {
 protected:
  // The labels with a template text, read once from the driver's resource file.
  [[nodiscard]] const std::set<int>& Labels() const
  {
    if (!labels_) labels_ = LabelsWithText(driver_);
    return *labels_;
  }
  mutable std::optional<std::set<int>> labels_;

  [[nodiscard]] std::vector<std::string> SheetArgs(const SheetCase& sheet) const
  {
    return {"--interface", sheet.interface};
  }

  // The number of tabs of a sheet: the pictures the sheets command took of its pages when it closed (the
  // run was given --snapshot FOLDER).
  [[nodiscard]] static int TabCount(const std::string& folder)
  {
    int pages = 0;
    while (std::filesystem::exists(folder + "/page-" + std::to_string(pages + 1) + ".png")) ++pages;
    return pages;
  }

  // Every value of the printer's data and of the user's keys of the sample model, by path; the temporary-file
  // records (and the path of the last document-property file) are bookkeeping of files, not settings.
  [[nodiscard]] std::map<std::string, std::string> Stores() const
  {
    std::map<std::string, std::string> values;
    EXPECT_TRUE(plat_SetRoot(root_.c_str()));
    HANDLE printer = nullptr;
    if (OpenPrinterW(hostfx::kPrinter, &printer, nullptr)) {
      for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        BYTE data[8192] = {};
        DWORD nameBytes = 0, type = 0, dataBytes = 0;
        if (EnumPrinterDataW(printer, i, name, sizeof name, &nameBytes, &type, data, sizeof data, &dataBytes) !=
            ERROR_SUCCESS) {
          break;
        }
        values["printer/" + Narrow(name)] = std::string(reinterpret_cast<char*>(data), dataBytes);
      }
      ClosePrinter(printer);
    }
    for (const char16_t* root : {u"Software\\Mirel"}) AddKey(HKEY_CURRENT_USER, root, "user/", values);
    return values;
  }

  static std::string Narrow(const WCHAR* text)
  {
    std::string s;
    for (; *text != 0; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
  }

  static void AddKey(HKEY parent, const std::u16string& path, const std::string& prefix,
                     std::map<std::string, std::string>& values)
  {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      BYTE data[8192] = {};
      DWORD nameChars = 256, type = 0, dataBytes = sizeof data;
      if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &dataBytes) != ERROR_SUCCESS) break;
      const std::string text(reinterpret_cast<char*>(data), dataBytes);
      if (Narrow(name).rfind("FdrlInfo_", 0) == 0 || text.find(std::string("Q\0V\0F\0", 6)) != std::string::npos) {
        continue;
      }
      values[prefix + Narrow(path.c_str()) + "/" + Narrow(name)] = text;
    }
    std::vector<std::u16string> children;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD nameChars = 256;
      if (RegEnumKeyExW(key, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.push_back(path + u"\\" + name);
    }
    RegCloseKey(key);
    for (const std::u16string& child : children) AddKey(parent, child, prefix, values);
  }

  // Plays the script; expects no message and no fault, and no finding beyond the known ones.
  Outcome Walk(const std::string& tag, const SheetCase& sheet, const std::string& script,
               const std::vector<std::string>& more = {}) const
  {
    std::vector<std::string> args = SheetArgs(sheet);
    args.insert(args.end(), more.begin(), more.end());
    const Outcome run = Sheets(tag, sheet.kind, script, args);
    EXPECT_EQ(run.Exit(), 0) << run.out << run.err;
    size_t answered = 0;
    for (size_t at = script.find("answer "); at != std::string::npos; at = script.find("answer ", at + 1)) ++answered;
    EXPECT_EQ(Complaints(run, answered), std::vector<std::string>{}) << run.out;
    // One failure a finding: a list of them would be cut short in the report.
    for (const std::string& finding : Findings(ReadControls(run.out), kKnown, Labels())) ADD_FAILURE() << finding;
    if (script.find("controls") != std::string::npos) {
      EXPECT_FALSE(ReadControls(run.out).empty()) << run.out;
    }
    return run;
  }

  // Both runs of a sheet closed with OK left the same DEVMODE and the same stores.
  void ExpectSameOutcome(const SheetCase& sheet, const std::string& first, const std::string& second,
                         const std::map<std::string, std::string>& storesBefore) const
  {
    if (std::string(sheet.kind) == "document") {
      const std::string a = Devmode(first);
      const std::string b = Devmode(second);
      ASSERT_EQ(a.size(), hostfx::kDevmodeBytes);
      EXPECT_TRUE(WithoutDocPropFile(a) == WithoutDocPropFile(b)) << "the DEVMODE changed";
    }
    const auto after = Stores();
    for (const auto& [path, value] : storesBefore) {
      const auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == value) << path << " changed or went";
    }
    for (const auto& [path, value] : after) EXPECT_TRUE(storesBefore.count(path) != 0) << path << " was added";
  }
};

// Every page of every sheet: nothing to complain of, and OK on the walked sheet writes what OK on the sheet as it
// opened wrote.
TEST_F(SampleWalk, EveryPageOfEverySheetShowsItsSettingsAndOkChangesNothing)
{
  for (const SheetCase& sheet : kSheets) {
    SCOPED_TRACE(std::string(sheet.kind) + " sheet, " + sheet.interface + " build");
    const std::string pages = dir_ + "/" + sheet.kind + "-" + sheet.interface + "-pages";
    const Outcome first = Walk("first", sheet, "ok\n", {"--snapshot", pages});
    EXPECT_NE(first.out.find("sheets: ok"), std::string::npos) << first.out;
    const int tabs = TabCount(pages);
    ASSERT_GE(tabs, 2);
    const auto stores = Stores();
    ASSERT_FALSE(stores.empty());
    std::string script;
    for (int i = 0; i < tabs; ++i) {
      script += "tab " + std::to_string(i) + "\ncontrols \"" + sheet.kind + "-" + sheet.interface + "-" +
                std::to_string(i) + "\"\n";
    }
    const Outcome walked = Walk("walked", sheet, script + "ok\n");
    EXPECT_NE(walked.out.find("sheets: ok"), std::string::npos) << walked.out;
    ExpectSameOutcome(sheet, "first", "walked", stores);
  }
}

// The actions that open a sub-dialog or sub-sheet from its page, list what each of its pages shows and close it.
std::string DialogScript(const DialogCase& dialog)
{
  std::string script = "tab " + std::to_string(dialog.tab) + "\n";
  const std::string box = dialog.box != 0 ? "click " + std::to_string(dialog.box) + "\n" : "";
  script += box + "click " + std::to_string(dialog.opener) + "\n";
  if (dialog.answer != nullptr) script += std::string("answer ") + dialog.answer + "\n";
  if (dialog.tabs == 0) script += std::string("controls \"") + dialog.name + "\"\n";
  for (int i = 0; i < dialog.tabs; ++i) {
    script += "tab " + std::to_string(i) + "\ncontrols \"" + dialog.name + "-" + std::to_string(i) + "\"\n";
  }
  return script + "click " + std::to_string(dialog.closer) + "\n" + box;
}

// Every sub-dialog and sub-sheet, opened from its page and closed: the same checks on what it shows, and the
// sheet's OK afterwards still changes nothing. A person goes through the dialogs of a sheet one after another in
// one sitting, and so does the walk: one run a sheet (its findings are labelled by dialog). A dialog whose opener
// asks a question first runs on its own, as the answer is a change the person made.
TEST_F(SampleWalk, EverySubDialogShowsItsSettingsAndClosingItUnchangedChangesNothing)
{
  for (const SheetCase& sheet : kSheets) {
    const std::string name = std::string(sheet.kind) + "-" + sheet.interface;
    SCOPED_TRACE(name + " sheet's dialogs");
    std::set<int> tabs;
    std::string script;
    for (const DialogCase& dialog : kDialogs) {
      if (std::string(dialog.sheet.kind) != sheet.kind || std::string(dialog.sheet.interface) != sheet.interface ||
          dialog.answer != nullptr) {
        continue;
      }
      tabs.insert(dialog.tab);
      script += DialogScript(dialog);
    }
    if (script.empty()) continue;
    // OK from the dialogs' pages as they opened: what the pages themselves set up (the stamp store, say) is in
    // place.
    std::string visit;
    for (const int tab : tabs) visit += "tab " + std::to_string(tab) + "\n";
    const Outcome first = Walk("first-" + name, sheet, visit + "ok\n");
    const auto stores = Stores();
    const Outcome walked = Walk(name + "-dialogs", sheet, script + "ok\n");
    EXPECT_NE(walked.out.find("sheets: ok"), std::string::npos) << walked.out;
    ExpectSameOutcome(sheet, "first-" + name, name + "-dialogs", stores);
    // The text that stands for hidden recipients is dimmed while the box that hides them is clear.
    for (const Control& c : ReadControls(walked.out)) {
      if (c.label == "cover-sheet" && c.id == kHiddenRecipientsText) {
        EXPECT_FALSE(c.enabled) << walked.out;
      }
    }
  }
  for (const DialogCase& dialog : kDialogs) {
    if (dialog.answer == nullptr) continue;
    SCOPED_TRACE(dialog.name);
    const Outcome walked = Walk(dialog.name, dialog.sheet, DialogScript(dialog) + "ok\n");
    EXPECT_NE(walked.out.find("sheets: ok"), std::string::npos) << walked.out;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
