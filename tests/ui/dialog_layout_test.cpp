// The layout check over every dialog template of the driver's resource file: each template is laid out as the
// driver opens it (dialog units, the template's own font, list entries measured by the pages' rule) and looked
// at for what a person would see as broken: visible controls on top of each other, captions cut, a combo box
// whose entries make it taller than its row, a control outside its dialog. A finding fails the check unless
// dialog_layout_allow.txt beside this file lists it with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/page_engine.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

BOOL CollectTemplate(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<int>*>(param)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

// Owner-drawn list entries get the height the pages give them (icon lists are taller).
INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
  if (message == WM_MEASUREITEM && lParam != 0) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    measure->itemHeight = ctl_GetListEntryHeight(dialog, measure->CtlID);
    return TRUE;
  }
  return FALSE;
}

std::string Narrow(const std::u16string& text)
{
  std::string out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

struct Collected {
  std::string name;
  std::vector<std::pair<std::string, std::string>>* out;
};

// One finding as its key "<template> <kind> <ids>" and what was seen.
void Collect(void* context, const PLAT_LAYOUT_FINDING* finding)
{
  auto* c = static_cast<Collected*>(context);
  WCHAR line[512] = {};
  const std::string text = Narrow(std::u16string(line, static_cast<size_t>(plat_FormatLayoutFinding(finding, line, 512))));
  const size_t colon = text.find(':');
  c->out->emplace_back(c->name + " " + text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 2));
}

// The findings of one template, each "<template> <kind> <ids>" with what it saw after a colon.
std::vector<std::pair<std::string, std::string>> CheckTemplate(HMODULE module, int id, HWND owner)
{
  std::vector<std::pair<std::string, std::string>> out;
  const std::string name = std::to_string(id);
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), owner, LayoutProc, 0);
  if (dialog == nullptr) {
    out.emplace_back(name + " opens", "the template does not open");
    return out;
  }
  Collected collected{name, &out};
  (void)plat_CheckLayout(dialog, PLAT_LAYOUT_HIDDEN_TOO, Collect, &collected);
  DestroyWindow(dialog);
  return out;
}

// The reviewed exceptions: "<template> <kind> <ids>  # reason", one a line; entries that start with "live" are
// findings on dialogs as the driver shows them (the host's layout test) and are not looked for here.
std::map<std::string, std::string> AllowList()
{
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(MIREL_TEST_SOURCE_DIR) + "/tests/ui/dialog_layout_allow.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    std::string key = line.substr(0, hash);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.empty() || key.starts_with("live ")) continue;
    std::string reason = hash == std::string::npos ? "" : line.substr(hash + 1);
    out[key] = reason;
  }
  return out;
}

TEST(DialogLayout, EveryTemplateIsLaidOutCleanly)
{
  const std::string file = std::string(MIREL_TEST_DRIVER_DIR) + "/mirelres.xrs";
  std::u16string wide(file.begin(), file.end());
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << file;
  std::vector<int> templates;
  ASSERT_TRUE(EnumResourceNamesW(module, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&templates)));
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 1000, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);

  const std::map<std::string, std::string> allowed = AllowList();
  for (const auto& [key, reason] : allowed) EXPECT_FALSE(reason.empty()) << "allow-list entry without a reason: " << key;
  std::set<std::string> seen;
  std::ostringstream unlisted;
  for (const int id : templates) {
    for (const auto& [key, detail] : CheckTemplate(module, id, owner)) {
      seen.insert(key);
      if (!allowed.contains(key)) unlisted << "  " << key << ": " << detail << "\n";
    }
  }
  EXPECT_TRUE(unlisted.str().empty()) << "layout findings not in the allow-list:\n" << unlisted.str();
  for (const auto& [key, reason] : allowed) {
    EXPECT_TRUE(seen.contains(key)) << "allow-list entry no longer found (remove it): " << key;
  }
  DestroyWindow(owner);
  FreeLibrary(module);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
