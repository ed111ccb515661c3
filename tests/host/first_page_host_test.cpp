// The sample printer installed with the fax build's interface module, and its first document page played by the
// sheets command: paper, zoom, the paper-detail sub-sheet's binding, position and margins tabs with the labels
// each shows, the tips of the printer picture, and the DEVMODE written at OK.
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class FirstPageHost : public hostfx::HostFixture {
 protected:
  // The interface module the installed printer names.
  [[nodiscard]] std::u16string InstalledInterface() const { return InstalledDriverFile(&DRIVER_INFO_2W::pConfigFile); }

  // The text a control showed at the "controls LABEL" step of a sheets run: the text of the line "control LABEL
  // ID ..."; nullopt when the step did not list the control (it was hidden).
  static std::optional<std::string> ControlText(const std::string& out, const std::string& label, int id)
  {
    const std::string head = "control " + label + " " + std::to_string(id) + " ";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(head, 0) != 0) continue;
      const size_t at = line.find(" text=\"");
      if (at == std::string::npos || line.back() != '"') return std::string();
      return line.substr(at + 7, line.size() - at - 8);
    }
    return std::nullopt;
  }

  // The value a paper's margins of this user are stored in: the first key named "Paper Margin" under `key`
  // holding a value named by the paper code; empty when there is none.
  static std::string UserMarginValue(HKEY key, const std::u16string& paper)
  {
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD chars = 256;
      if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return {};
      HKEY sub = nullptr;
      if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
      std::string value;
      if (std::u16string(name) == u"Paper Margin") {
        BYTE data[64] = {};
        DWORD type = 0;
        DWORD bytes = sizeof data;
        if (RegQueryValueExW(sub, paper.c_str(), nullptr, &type, data, &bytes) == ERROR_SUCCESS && type == REG_BINARY) {
          value.assign(reinterpret_cast<const char*>(data), bytes);
        }
      } else {
        value = UserMarginValue(sub, paper);
      }
      RegCloseKey(sub);
      if (!value.empty()) return value;
    }
  }
};

// The printer is installed with the interface the command line names, and re-installed when that changes; a
// word that names no interface is refused with the usage.
TEST_F(FirstPageHost, InterfaceOptionChoosesThePrintersInterfaceModule)
{
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* message;
    const char16_t* installed;
  };
  const std::string cancel = dir_ + "/cancel.actions";
  std::ofstream(cancel) << "cancel\n";
  const Case cases[] = {
      {"the default", {"sheets", "device", "--actions", cancel}, 0, "with model MIRELSMP.DDD and the print interface",
       u"mirelpu.dll"},
      {"fax", {"sheets", "device", "--actions", cancel, "--interface", "fax"}, 0, "another model or interface",
       u"mirelfu.dll"},
      {"fax again", {"sheets", "device", "--actions", cancel, "--interface", "fax"}, 0,
       "is installed with model MIRELSMP.DDD and the fax interface", u"mirelfu.dll"},
      {"no such interface", {"--interface", "scan"}, 2, "usage: mirelhost", u"mirelfu.dll"},
      {"no word", {"--interface"}, 2, "usage: mirelhost", u"mirelfu.dll"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.args.insert(c.args.end(), {"--root", root_, "--driver", driver_});
    const Outcome run = Run("interface", c.args);
    EXPECT_EQ(run.Exit(), c.exit) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(InstalledInterface(), c.installed);
  }
}

// Page 1 of the fax build played as a person uses it: the paper, manual zoom at 150 %, the binding edge on the
// binding tab of the paper-detail sub-sheet, a position of its own on the position tab and margins of its own for
// the paper on its margins tab; the DEVMODE written at OK carries each choice (read back through the data-access
// library) and the tips over the printer picture name the paper loaded in each tray. Each label of the sub-sheet
// names its own setting in Japanese, with the setting's range where it has one: the gutters, the two offsets and
// the four margins are told apart; the offsets' direction notes show only with a position of its own.
TEST_F(FirstPageHost, SheetScriptSetsPaperZoomBindingPositionAndMarginsWithTheirOwnLabels)
{
  const Outcome run = Sheets("first", "document",
                             "tab 1\n"
                             "select 1006 5     # paper size: A4\n"
                             "click 1184        # manual zoom\n"
                             "type 1010 \"150\"\n"
                             "tips 1187\n"
                             "click 1354        # the paper-detail sub-sheet\n"
                             "select 1006 1     # binding on the left edge\n"
                             "controls \"binding\"\n"
                             "tab 1             # position\n"
                             "controls \"standard\"\n"
                             "click 2786        # a position of its own\n"
                             "controls \"custom\"\n"
                             "tab 2             # margins\n"
                             "click 1658        # margins of its own\n"
                             "type 1666 \"10.0\"   # top\n"
                             "type 1686 \"20.5\"   # left\n"
                             "controls \"margins\"\n"
                             "click 1           # the sub-sheet's OK\n"
                             "ok\n",
                             {"--interface", "fax"});
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  // Trays 1 to 4 and the manual feed are installed as the sample is shipped, each with the paper it holds;
  // tray 5, the side high-capacity tray, is not, and shows no tip.
  for (const char* tip : {"tip 1187 1: A4普通紙\n", "tip 1187 3: A4普通紙\n", "tip 1187 2: A3普通紙\n",
                          "tip 1187 257: レター普通紙\n", "tip 1187 4: 手差しトレイ\n"}) {
    EXPECT_NE(run.out.find(tip), std::string::npos) << tip << run.out;
  }
  EXPECT_EQ(run.out.find("tip 1187 261:"), std::string::npos) << run.out;

  struct Label {
    const char* step;
    int control;
    const char* text;  // nullptr: not shown at that step
  };
  const Label labels[] = {
      {"binding", 1200, "とじ位置(&B):"},
      {"binding", 1201, "縮小してとじしろを作る(&F)"},
      {"binding", 1202, "とじしろ(おもて面)(0 - 30 mm)(&W):"},
      {"binding", 1203, "とじしろ(うら面)(0 - 30 mm)(&H):"},
      {"standard", 1647, "印刷位置(&P):"},
      {"standard", 1648, "左上"},
      {"standard", 1649, "用紙に印刷される位置 (左: おもて面、右: うら面)"},
      {"standard", 2773, "横方向の移動量(-50.0 - 50.0 mm)(&X):"},
      {"standard", 2777, "縦方向の移動量(-50.0 - 50.0 mm)(&Y):"},
      {"standard", 2771, nullptr},
      {"standard", 2772, nullptr},
      {"custom", 2771, "＋で右へ、－で左へ移動します"},
      {"custom", 2772, "＋で上へ、－で下へ移動します"},
      {"margins", 1665, "上余白(0.0 - 50.0 mm)(&T):"},
      {"margins", 1675, "下余白(0.0 - 50.0 mm)(&B):"},
      {"margins", 1685, "左余白(0.0 - 50.0 mm)(&L):"},
      {"margins", 1680, "右余白(0.0 - 50.0 mm)(&G):"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(std::string(l.step) + " " + std::to_string(l.control));
    const std::optional<std::string> shown = ControlText(run.out, l.step, l.control);
    if (l.text == nullptr) {
      EXPECT_FALSE(shown.has_value()) << *shown;
    } else {
      EXPECT_EQ(shown.value_or("(not shown)"), l.text);
    }
  }
  // The combo offers the five places the renderer aligns to; the notes under the two pictures say the same.
  EXPECT_NE(run.out.find("control standard 1648 COMBOBOX enabled items=5 "), std::string::npos) << run.out;
  const std::optional<std::string> front = ControlText(run.out, "standard", 1651);
  ASSERT_TRUE(front.has_value()) << run.out;
  EXPECT_FALSE(front->empty());
  EXPECT_EQ(ControlText(run.out, "standard", 1653), front);

  const std::string bytes = Devmode("first");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  hostfx::DevmodeReader devmode(driver_, bytes);
  ASSERT_TRUE(devmode.Loaded());
  struct Expected {
    WORD id;
    LONG value;
  };
  // Paper A4, manual zoom on at 150 %, the output paper as the document's, binding on the left edge; margins of
  // their own, last stored per user.
  for (const Expected& e : {Expected{8, 9}, Expected{1281, 1}, Expected{263, 150}, Expected{262, 267},
                            Expected{267, 1}, Expected{387, 1}, Expected{463, 1}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(devmode.Value(e.id), e.value);
  }
  // A4's margins in this user's registry: the paper code, then the four margins in their stored order (for
  // portrait 1825, 1827, 1828, 1826).
  ASSERT_TRUE(plat_SetRoot(root_.c_str()));
  const std::string stored = UserMarginValue(HKEY_CURRENT_USER, u"9");
  ASSERT_EQ(stored.size(), 20u);
  LONG record[5] = {};
  std::memcpy(record, stored.data(), sizeof record);
  EXPECT_EQ(std::vector<LONG>(record, record + 5), (std::vector<LONG>{9, 100, 46, 205, 46}));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
