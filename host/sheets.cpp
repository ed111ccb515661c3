// The sheets command's script: its reader, its actions played as steps of the layer's UI driver, the pictures
// of the pages and the report of the messages the sheets showed.
#include "host/sheets.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/script_reader.h"
#include "host/wide_text.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/text.h"
#include "win/ui_driver.h"
#include "win/user.h"
#include "win/windows.h"

namespace {

constexpr int kMaxControlId = 0xFFFF;
constexpr int kMaxTabIndex = 99;
constexpr int kMaxItemIndex = 32767;
constexpr int kMessageChars = 2048;
constexpr int kCaptionChars = 256;
constexpr int kFaultChars = 1024;
constexpr int kTitleChars = 256;
constexpr int kClassChars = 64;
constexpr int kTipChars = 256;
constexpr WCHAR kBoxTemplate[] = u"MessageBox";

struct WordRow {
  std::string_view word;
  int value;
};

constexpr WordRow kAnswers[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},       {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},             {"tryagain", IDTRYAGAIN},
    {"continue", IDCONTINUE},
};

struct CommandRow {
  std::string_view word;
  SheetActionKind kind;
};

constexpr CommandRow kCommands[] = {
    {"tab", SheetActionKind::Tab},       {"click", SheetActionKind::Click}, {"type", SheetActionKind::Type},
    {"select", SheetActionKind::Select}, {"answer", SheetActionKind::Answer}, {"apply", SheetActionKind::Apply},
    {"ok", SheetActionKind::Ok},         {"cancel", SheetActionKind::Cancel}, {"choose", SheetActionKind::Choose},
    {"tips", SheetActionKind::Tips},     {"snapshot", SheetActionKind::Snapshot},
    {"controls", SheetActionKind::Controls}, {"layout", SheetActionKind::Layout},
    {"key", SheetActionKind::Key},       {"autoanswer", SheetActionKind::AutoAnswer},
    {"mark", SheetActionKind::Mark},     {"paste", SheetActionKind::Paste},
    {"devmode", SheetActionKind::Devmode},   {"accept", SheetActionKind::Accept},
    {"entries", SheetActionKind::Entries},   {"painting", SheetActionKind::Painting},
};

constexpr WordRow kKeys[] = {{"tab", VK_TAB}, {"return", VK_RETURN}, {"escape", VK_ESCAPE}};

bool IsWholeNumber(const std::string& word)
{
  if (word.empty()) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The words of the actions that pace a script through the boxes an action shows: a key, the standing answer and a
// mark; false with the reason in the reader.
bool ReadTimingAction(ScriptReader& in, SheetAction& action)
{
  std::string word;
  if (action.kind == SheetActionKind::Mark) {
    if (!in.Word(action.text) || action.text.empty()) return in.Fail("the label of the mark is missing");
    return true;
  }
  if (!in.Word(word)) return false;
  if (action.kind == SheetActionKind::Key) {
    for (const WordRow& row : kKeys) {
      if (row.word == word) action.control = row.value;
    }
    return action.control != 0 || in.Fail(script_Shown(word) + " is no key (tab, return, escape)");
  }
  if (word == "off") return true;
  for (const WordRow& row : kAnswers) {
    if (row.word == word) action.control = row.value;
  }
  return action.control != 0 || in.Fail(script_Shown(word) + " is no message-box button");
}

// One line's action; false with the reason in the reader.
bool ReadAction(ScriptReader& in, SheetAction& action)
{
  std::string word;
  if (!in.Word(word)) return false;
  const CommandRow* command = nullptr;
  for (const CommandRow& row : kCommands) {
    if (row.word == word) command = &row;
  }
  if (command == nullptr) {
    return in.Fail(script_Shown(word) +
                   " is no action (tab, click, type, paste, select, answer, accept, choose, tips, controls, entries,"
                   " snapshot, layout, painting, devmode, key, autoanswer, mark, apply, ok, cancel)");
  }
  action.kind = command->kind;
  switch (action.kind) {
    case SheetActionKind::Tab:
      if (!in.More()) return in.Fail("a tab position or title is missing");
      if (IsWholeNumber(in.tokens[in.next])) {
        if (!in.Integer(action.index, 0, kMaxTabIndex)) return false;
      } else if (!in.Word(action.text) || action.text.empty()) {
        return in.Fail("a tab title is empty");
      }
      break;
    case SheetActionKind::Click:
    case SheetActionKind::Tips:
      if (!in.Integer(action.control, 1, kMaxControlId)) return false;
      break;
    case SheetActionKind::Type:
    case SheetActionKind::Paste:
      if (!in.Integer(action.control, 1, kMaxControlId) || !in.Word(action.text)) return false;
      break;
    case SheetActionKind::Select:
      if (!in.Integer(action.control, 1, kMaxControlId) || !in.Integer(action.index, 0, kMaxItemIndex)) return false;
      break;
    case SheetActionKind::Choose:
      if (!in.Word(action.text) || action.text.empty()) return in.Fail("the file to choose is missing");
      break;
    case SheetActionKind::Devmode:
      if (!in.Word(action.text) || action.text.empty()) return in.Fail("the DEVMODE file is missing");
      break;
    case SheetActionKind::Painting:
      if (!in.Word(action.text) || (action.text != "on" && action.text != "off")) {
        return in.Fail("painting takes on or off");
      }
      break;
    case SheetActionKind::Snapshot:
    case SheetActionKind::Layout:
      if (in.More() && (!in.Word(action.text) || action.text != "pages")) return in.Fail(word + " takes only \"pages\"");
      break;
    case SheetActionKind::Controls:
    case SheetActionKind::Entries:
      if (!in.Word(action.text) || action.text.empty()) return in.Fail("the label of the " + word + " is missing");
      break;
    case SheetActionKind::Key:
    case SheetActionKind::AutoAnswer:
    case SheetActionKind::Mark:
      if (!ReadTimingAction(in, action)) return false;
      break;
    case SheetActionKind::Answer: {
      if (!in.More()) return in.Fail("the answer is missing");
      if (IsWholeNumber(in.tokens[in.next])) {
        if (!in.Integer(action.control, 1, kMaxControlId)) return false;
        break;
      }
      if (!in.Word(word)) return false;
      for (const WordRow& row : kAnswers) {
        if (row.word == word) action.control = row.value;
      }
      if (action.control == 0) return in.Fail(script_Shown(word) + " is no message-box button");
      break;
    }
    default:
      break;
  }
  return !in.More() || in.Fail(script_Shown(in.tokens[in.next]) + " is one word too many");
}

// ---- Playing ---------------------------------------------------------------------------------------------------

// The sheet's frame when the window in front is a sheet; else null with the problem noted.
HWND SheetFrame(HWND window, SheetRunLog* log, const std::string& what)
{
  if (window != nullptr && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0) return window;
  log->problems.push_back(what + ": the window in front is not the sheet");
  return nullptr;
}

int TabCount(HWND frame)
{
  const auto tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
  return tab != nullptr ? static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

void SelectTabByTitle(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const std::string where = "line " + std::to_string(request->action->line);
  const HWND frame = SheetFrame(window, request->log, where);
  if (frame == nullptr) return;
  const auto tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
  const std::u16string wanted = host_Widen(request->action->text, CP_UTF8);
  for (int i = 0; i < TabCount(frame); ++i) {
    WCHAR title[kTitleChars] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = kTitleChars;
    if (SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) &&
        wanted == title) {
      SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // The title as the script gave it, shown escaped: a NUL or a control byte in it cannot cut or garble the message.
  request->log->problems.push_back(where + ": the sheet has no tab " + script_Shown(request->action->text));
}

// "tab N": the page at that position; a position past the last tab is named as a problem, not passed over.
void SelectTabByIndex(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const std::string where = "line " + std::to_string(request->action->line);
  const HWND frame = SheetFrame(window, request->log, where);
  if (frame == nullptr) return;
  const int count = TabCount(frame);
  if (request->action->index >= count) {
    request->log->problems.push_back(where + ": the sheet has no tab " + std::to_string(request->action->index) +
                                     " (its " + std::to_string(count) + " tabs are 0 to " +
                                     std::to_string(count - 1) + ")");
    return;
  }
  SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(request->action->index), 0);
}

void PressSheetButton(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const HWND frame = SheetFrame(window, request->log, "line " + std::to_string(request->action->line));
  if (frame == nullptr) return;
  const int button = request->action->kind == SheetActionKind::Apply ? PSBTN_APPLYNOW
                     : request->action->kind == SheetActionKind::Ok  ? PSBTN_OK
                                                                     : PSBTN_CANCEL;
  SendMessageW(frame, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}

bool IsTooltipWindow(HWND window)
{
  WCHAR name[kClassChars] = {};
  return GetClassNameW(window, name, kClassChars) != 0 && std::u16string_view(name) == TOOLTIPS_CLASSW;
}

BOOL CALLBACK AddTooltipWindow(HWND window, LPARAM lParam)
{
  if (IsTooltipWindow(window)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  return TRUE;
}

// The tooltip windows of the sheet: top-level ones and those the layer keeps with the windows that own them.
std::vector<HWND> SheetTooltipWindows(HWND frame)
{
  std::vector<HWND> found;
  for (HWND w = GetWindow(frame, GW_HWNDFIRST); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (IsTooltipWindow(w)) found.push_back(w);
  }
  EnumChildWindows(frame, AddTooltipWindow, reinterpret_cast<LPARAM>(&found));
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The tools of the sheet's tooltip windows that show over the control on the page in front: tools of the page
// whose rectangle is not empty and lies within the control's.
void ReadTips(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const std::string where = "line " + std::to_string(request->action->line);
  const HWND frame = SheetFrame(window, request->log, where);
  if (frame == nullptr) return;
  const auto page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  const int id = request->action->control;
  const HWND control = page != nullptr ? GetDlgItem(page, id) : nullptr;
  RECT area{};
  if (control == nullptr || !GetWindowRect(control, &area)) {
    request->log->problems.push_back(where + ": the page in front has no control " + std::to_string(id));
    return;
  }
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
  const size_t before = request->log->tips.size();
  for (HWND w : SheetTooltipWindows(frame)) {
    const auto count = static_cast<WPARAM>(SendMessageW(w, TTM_GETTOOLCOUNT, 0, 0));
    for (WPARAM i = 0; i < count; ++i) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      if (!SendMessageW(w, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool)) || tool.hwnd != page) continue;
      const RECT& r = tool.rect;
      if (r.right <= r.left || r.bottom <= r.top || r.left < area.left || r.top < area.top ||
          r.right > area.right || r.bottom > area.bottom) {
        continue;
      }
      WCHAR text[kTipChars] = {};
      tool.lpszText = text;
      SendMessageW(w, TTM_GETTEXTW, kTipChars, reinterpret_cast<LPARAM>(&tool));
      request->log->tips.push_back("tip " + std::to_string(id) + " " + std::to_string(tool.uId) + ": " +
                                   host_Narrow(text));
    }
  }
  if (request->log->tips.size() == before) {
    request->log->problems.push_back(where + ": no tooltip shows over control " + std::to_string(id));
  }
}

// The control of the action's id where a person would find it: on the page in front of a sheet (hidden pages
// hold controls of the same ids), else anywhere in the window in front, the sheet's own buttons included.
HWND FrontControl(HWND window, int id)
{
  if (window == nullptr) return nullptr;
  if (SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0) {
    const auto page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
    const HWND onPage = page != nullptr ? plat_FindControlIn(page, id) : nullptr;
    if (onPage != nullptr) return onPage;
  }
  return plat_FindControlIn(window, id);
}

// A click, typing or a selection on a control of the window in front.
void PlayOnControl(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const SheetAction& action = *request->action;
  const HWND control = FrontControl(window, action.control);
  if (control == nullptr) {
    request->log->problems.push_back("line " + std::to_string(action.line) + ": the window in front has no control " +
                                     std::to_string(action.control));
    return;
  }
  // The layer records a fault when the control cannot be used (hidden or disabled).
  if (action.kind == SheetActionKind::Click) {
    (void)plat_Click(control);
  } else if (action.kind == SheetActionKind::Type) {
    (void)plat_TypeText(control, host_Widen(action.text, CP_UTF8).c_str());
    // An empty text empties the field, as Backspace on the whole text does.
    if (action.text.empty() && IsWindow(control)) SendMessageW(control, WM_CHAR, VK_BACK, 1);
  } else if (action.kind == SheetActionKind::Paste) {
    WCHAR name[kClassChars] = {};
    GetClassNameW(control, name, kClassChars);
    const std::u16string text = host_Widen(action.text, CP_UTF8);
    // Typing nothing focuses the control and selects its text, as a person does before pasting.
    if (host_Narrow(name) == "EDIT" && plat_TypeText(control, u"")) {
      SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    } else {
      (void)plat_TypeText(control, text.c_str());
    }
  } else {
    (void)plat_SelectItem(control, action.index);
  }
}

// A control's text on one line of a report: the line breaks of a multi-line edit and any other control character
// are written as escapes (\r, \n, \t, \xNN) and a backslash as \\, so that the report keeps one line a control
// and a reader can tell a path's backslash from an escape.
std::string OneLine(const std::string& text)
{
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// One visible control of the window in front as a line of the controls report.
std::string DescribeControl(const std::string& label, HWND control)
{
  WCHAR name[kClassChars] = {};
  GetClassNameW(control, name, kClassChars);
  std::string kind = host_Narrow(name);
  // Radio buttons are told apart from the other buttons: a group of them shows one choice.
  const DWORD type = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & BS_TYPEMASK;
  if (kind == "BUTTON" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) kind = "RADIO";
  std::string line = "control " + label + " " + std::to_string(GetDlgCtrlID(control)) + " " + kind +
                     (IsWindowEnabled(control) ? " enabled" : " disabled");
  const int count = plat_GetItemCount(control);
  if (count >= 0) line += " items=" + std::to_string(count) + " selected=" + std::to_string(plat_GetSelectedItem(control));
  const int check = plat_GetCheck(control);
  if (check >= 0) line += " check=" + std::to_string(check);
  if (kind == "msctls_trackbar32") line += " position=" + std::to_string(SendMessageW(control, TBM_GETPOS, 0, 0));
  if (GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) line += " sunken";
  // A static that draws an icon, a bitmap or its owner's picture is no label: it has no text to show.
  const DWORD staticType = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & SS_TYPEMASK;
  if (kind == "STATIC" && (staticType == SS_ICON || staticType == SS_BITMAP || staticType == SS_OWNERDRAW ||
                           staticType == SS_ENHMETAFILE)) {
    line += " picture";
  }
  // The first control of a group (the radio buttons of one choice run from one to the next).
  if ((static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & WS_GROUP) != 0) line += " group";
  // The whole text: a field that holds a path of 260 characters shows all of them.
  const int length = std::max(static_cast<int>(GetWindowTextLengthW(control)), kTipChars - 1);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextW(control, text.data(), length + 1), 0)));
  return line + " text=\"" + OneLine(host_Narrow(text.c_str())) + "\"";
}

// What one report says of a control: lines added under the label.
using ControlReport = void (*)(const std::string& label, HWND control, std::vector<std::string>& lines);

struct ControlWalk {
  HWND parent;
  std::string label;
  std::vector<std::string>* lines;
  ControlReport report;
};

BOOL CALLBACK AddControlLines(HWND window, LPARAM lParam)
{
  auto* walk = reinterpret_cast<ControlWalk*>(lParam);
  // Only the window's own controls: the pages of a sheet and a page's child dialogs report for themselves.
  if (GetParent(window) == walk->parent && IsWindowVisible(window)) walk->report(walk->label, window, *walk->lines);
  return TRUE;
}

// The report of every visible control of the page in front of a sheet, or of the dialog in front.
void ReportFrontControls(void* context, HWND window, std::vector<std::string>& lines, ControlReport report)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  HWND owner = window;
  if (window != nullptr && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0) {
    owner = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  if (owner == nullptr) {
    request->log->problems.push_back("line " + std::to_string(request->action->line) + ": no window in front");
    return;
  }
  ControlWalk walk{owner, request->action->text, &lines, report};
  EnumChildWindows(owner, AddControlLines, reinterpret_cast<LPARAM>(&walk));
}

void ReadControls(void* context, HWND window)
{
  ReportFrontControls(context, window, static_cast<const SheetStepContext*>(context)->log->controls,
                      [](const std::string& label, HWND control, std::vector<std::string>& lines) {
                        lines.push_back(DescribeControl(label, control));
                      });
}

// The entries of a list or combo box, the range of a number field's up-down control, or that a control is a
// check box: what a walk of the choices needs to know of it.
void AddEntryLines(const std::string& label, HWND window, std::vector<std::string>& lines)
{
  const std::string id = std::to_string(GetDlgCtrlID(window));
  WCHAR name[kClassChars] = {};
  GetClassNameW(window, name, kClassChars);
  if (std::u16string_view(name) == UPDOWN_CLASSW) {
    int low = 0, high = 0;
    SendMessageW(window, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    // The field a person types the number into is the up-down control's buddy.
    const auto buddy = reinterpret_cast<HWND>(SendMessageW(window, UDM_GETBUDDY, 0, 0));
    const std::string field = buddy != nullptr ? std::to_string(GetDlgCtrlID(buddy)) : id;
    lines.push_back("range " + label + " " + field + " " + std::to_string(low) + " " + std::to_string(high));
    return;
  }
  const DWORD type = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK;
  if (std::u16string_view(name) == u"BUTTON" &&
      (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE)) {
    lines.push_back("box " + label + " " + id);
    return;
  }
  const int count = plat_GetItemCount(window);
  for (int i = 0; i < count; ++i) {
    WCHAR text[kTipChars] = {};
    (void)plat_GetItemText(window, i, text, kTipChars);
    lines.push_back("entry " + label + " " + id + " " + std::to_string(i) + ": " + host_Narrow(text));
  }
}

void ReadEntries(void* context, HWND window)
{
  ReportFrontControls(context, window, static_cast<const SheetStepContext*>(context)->log->entries, AddEntryLines);
}

// Every page in turn, as the sheet shows it, then the page that was in front again.
void WriteSnapshots(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const HWND frame = SheetFrame(window, request->log, "snapshot");
  if (frame == nullptr) return;
  const HWND current = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  const int count = TabCount(frame);
  for (int i = 0; i < count; ++i) {
    const std::string name = "page-" + std::to_string(i + 1) + ".png";
    if (!SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(i), 0)) {
      request->log->problems.push_back("snapshot: page " + std::to_string(i + 1) + " could not be brought to front");
      continue;
    }
    const std::u16string path = request->folder + u"\\" + host_Widen(name, CP_UTF8);
    if (plat_WriteWindowPng(frame, path.c_str())) {
      request->log->snapshots.push_back(request->hostFolder + "/" + name);
    } else {
      request->log->problems.push_back("snapshot: " + name + " could not be written");
    }
  }
  const LRESULT index = SendMessageW(frame, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(current), 0);
  if (index >= 0) SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The window in front as "TEMPLATE.png": a dialog by its template, a sheet by the template of its page in front.
// A template drawn again in the same run (sub-sheets that share their pages) gets "TEMPLATE-2.png", "-3" and so
// on, so that no picture replaces another.
void WriteFrontSnapshot(const SheetStepContext* request, HWND window)
{
  const std::string where = "line " + std::to_string(request->action->line);
  HWND named = window;
  if (window != nullptr && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0) {
    named = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  WCHAR name[kTitleChars] = {};
  if (window == nullptr || plat_GetDialogTemplateName(named, name, kTitleChars) == 0) {
    request->log->problems.push_back(where + ": the window in front has no template to name its picture by");
    return;
  }
  std::string file = host_Narrow(name);
  if (file.starts_with("#")) file.erase(0, 1);  // a numbered template is named "#520"
  const std::vector<std::string>& written = request->log->snapshots;
  const auto taken = [&](const std::string& candidate) {
    return std::find(written.begin(), written.end(), request->hostFolder + "/" + candidate) != written.end();
  };
  std::string unique = file + ".png";
  for (int copy = 2; taken(unique); ++copy) unique = file + "-" + std::to_string(copy) + ".png";
  file = unique;
  const std::u16string path = request->folder + u"\\" + host_Widen(file, CP_UTF8);
  if (plat_WriteWindowPng(window, path.c_str())) {
    request->log->snapshots.push_back(request->hostFolder + "/" + file);
  } else {
    request->log->problems.push_back(where + ": snapshot " + file + " could not be written");
  }
}

// "snapshot": the window in front; "snapshot pages": every page of the sheet in turn, then the page that was in
// front again.
void WriteNamedSnapshots(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  if (request->action->text.empty()) {
    WriteFrontSnapshot(request, window);
    return;
  }
  const HWND frame = SheetFrame(window, request->log, "line " + std::to_string(request->action->line));
  if (frame == nullptr) return;
  const HWND current = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  const int count = TabCount(frame);
  for (int i = 0; i < count; ++i) {
    if (SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(i), 0)) WriteFrontSnapshot(request, frame);
  }
  const LRESULT index = SendMessageW(frame, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(current), 0);
  if (index >= 0) SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

struct LayoutWalk {
  std::string name;
  std::vector<std::string>* lines;
};

void AddLayoutLine(void* context, const PLAT_LAYOUT_FINDING* finding)
{
  auto* walk = static_cast<LayoutWalk*>(context);
  WCHAR text[kMessageChars] = {};
  (void)plat_FormatLayoutFinding(finding, text, kMessageChars);
  walk->lines->push_back("layout " + walk->name + " " + host_Narrow(text));
}

// A control that only means something while a choice is on: the check box or radio button that switches its
// settings on, or a combo box while it shows anything but its "off" entry.
struct ChoiceRule {
  int templateId;
  int control;
  int choice;
  const char* offText;  // a combo box's entry that leaves the control unused; null for a check box or radio button
};
// From the pages' state tables: the paper-source details of page 10 apply while their source is chosen; the
// colour-balance levels while colour balance is switched on; what the adjustments apply to while they are set
// for each kind of object; the finishing details while finishing is asked for; the margin steps while margins of
// one's own are; the offsets while a position of one's own is chosen; the booklet shift's amount while the shift
// and its amount are asked for; an annotation's place and font while it prints; the banner sheet's tray and paper
// while a banner sheet is printed; the way an account is checked while accounts are kept; a fax box's number and
// password while the box is sent to, a code list's number, way and code while the list is used; the cover sheet's
// form while a form is the cover sheet.
constexpr ChoiceRule kChoiceRules[] = {
    {509, 1213, 1211, nullptr},  {509, 1210, 1211, nullptr},  {509, 2711, 1211, nullptr},
    {512, 1226, 1227, nullptr},  {512, 2600, 1227, nullptr},  {512, 2601, 1227, nullptr},
    {512, 2602, 1227, nullptr},  {506, 1098, 1311, nullptr},  {537, 1098, 1311, nullptr},
    {532, 1529, 1531, nullptr},  {532, 1009, 1531, nullptr},  {532, 1532, 1531, nullptr},
    {2440, 1667, 1658, nullptr}, {2440, 1687, 1658, nullptr}, {2770, 2773, 2786, nullptr},
    {2770, 2774, 2786, nullptr}, {2770, 2777, 2786, nullptr}, {2770, 2778, 2786, nullptr},
    {529, 1506, 1505, nullptr},  {529, 1509, 1506, nullptr},  {536, 1603, 1369, nullptr},
    {536, 1608, 1369, nullptr},  {536, 1581, 1369, nullptr},  {536, 1587, 1369, nullptr},
    {524, 1539, 1537, nullptr},  {524, 1540, 1537, nullptr},  {524, 1542, 1537, nullptr},
    {524, 1543, 1537, nullptr},  {524, 1546, 1544, nullptr},  {534, 1560, 1558, "オフ"},
    {534, 1562, 1558, "オフ"},   {3580, 3486, 3474, "オフ"},  {4703, 3486, 3474, "オフ"},
    {4400, 4404, 4403, nullptr}, {4400, 4405, 4403, nullptr}, {4400, 4407, 4406, nullptr},
    {4400, 4408, 4406, nullptr}, {4400, 4409, 4406, nullptr}, {4100, 4104, 4103, "標準"},
    {4100, 4105, 4103, "標準"},
};

// A control live (shown and enabled) while the shown choice it depends on is off.
void CheckChoices(HWND window, const std::string& name, std::vector<std::string>* lines)
{
  for (const ChoiceRule& rule : kChoiceRules) {
    if (std::to_string(rule.templateId) != name) continue;
    const HWND control = GetDlgItem(window, rule.control);
    const HWND choice = GetDlgItem(window, rule.choice);
    if (control == nullptr || choice == nullptr || !IsWindowVisible(choice)) continue;
    bool off = false;
    if (rule.offText == nullptr) {
      off = plat_GetCheck(choice) == static_cast<int>(BST_UNCHECKED);
    } else {
      WCHAR shown[kTitleChars] = {};
      const int chosen = plat_GetSelectedItem(choice);
      off = chosen >= 0 && plat_GetItemText(choice, chosen, shown, kTitleChars) >= 0 &&
            host_Narrow(shown) == rule.offText;
    }
    // A field that only shows its value is not live.
    WCHAR kind[kClassChars] = {};
    GetClassNameW(control, kind, kClassChars);
    const bool readOnly = host_Narrow(kind) == "EDIT" &&
                          (static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & ES_READONLY) != 0;
    if (off && IsWindowVisible(control) && IsWindowEnabled(control) && !readOnly) {
      lines->push_back("layout " + name + " live " + std::to_string(rule.control) + " " + std::to_string(rule.choice) +
                       ": live while " + std::to_string(rule.choice) + " is off");
    }
  }
}

// The layout check of one dialog or page, under its template's name (a sheet's frame is "sheet").
void CheckWindowLayout(HWND window, SheetRunLog* log)
{
  WCHAR name[kTitleChars] = {};
  std::string shown = "sheet";
  if (plat_GetDialogTemplateName(window, name, kTitleChars) > 0 && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) == 0) {
    shown = host_Narrow(name);
    if (shown.starts_with("#")) shown.erase(0, 1);
  }
  LayoutWalk walk{shown, &log->layout};
  (void)plat_CheckLayout(window, 0, AddLayoutLine, &walk);
  CheckChoices(window, shown, &log->layout);
  // What was looked at, findings or not: a reader counts the windows a script's checks reached.
  log->layout.push_back("checked " + shown);
}

// "layout": the window in front, for a sheet its frame and its page in front; "layout pages": every page in turn,
// then the page that was in front again.
void CheckLayouts(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  if (window == nullptr) {
    request->log->problems.push_back("line " + std::to_string(request->action->line) + ": no window in front");
    return;
  }
  CheckWindowLayout(window, request->log);
  if (SendMessageW(window, PSM_GETTABCONTROL, 0, 0) == 0) return;
  const HWND current = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (request->action->text.empty()) {
    if (current != nullptr) CheckWindowLayout(current, request->log);
    return;
  }
  const int count = TabCount(window);
  for (int i = 0; i < count; ++i) {
    if (!SendMessageW(window, PSM_SETCURSEL, static_cast<WPARAM>(i), 0)) continue;
    const auto page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page != nullptr) CheckWindowLayout(page, request->log);
  }
  const LRESULT index = SendMessageW(window, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(current), 0);
  if (index >= 0) SendMessageW(window, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The buttons a message box of the style shows, by their answers; the unattended answer first.
struct BoxButtons {
  int unattended;
  int others[2];
};

BoxButtons ButtonsOf(UINT style)
{
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDCANCEL, {IDOK, 0}};
    case MB_ABORTRETRYIGNORE: return {IDABORT, {IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL: return {IDCANCEL, {IDYES, IDNO}};
    case MB_YESNO: return {IDNO, {IDYES, 0}};
    case MB_RETRYCANCEL: return {IDCANCEL, {IDRETRY, 0}};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, {IDTRYAGAIN, IDCONTINUE}};
    default: return {IDOK, {0, 0}};
  }
}

// The standing answer (carried in the context itself, so that no record has to outlive the run): the box's
// button of that answer, else the box's unattended answer.
int AnswerEveryBox(void* context, HWND, LPCWSTR, LPCWSTR, UINT style)
{
  const auto wanted = static_cast<int>(reinterpret_cast<INT_PTR>(context));
  const BoxButtons buttons = ButtonsOf(style);
  for (const int button : buttons.others) {
    if (button != 0 && button == wanted) return wanted;
  }
  return buttons.unattended;
}

void SetStandingAnswer(void* context, HWND)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const int answer = request->action->control;
  if (answer == 0) {
    plat_SetMessageBoxHandler(nullptr, nullptr);
  } else {
    plat_SetMessageBoxHandler(AnswerEveryBox, reinterpret_cast<void*>(static_cast<INT_PTR>(answer)));
  }
}

void PressKeyAtFocus(void* context, HWND)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  (void)plat_PressKey(nullptr, static_cast<UINT>(request->action->control), FALSE);
}

// "mark": where the run stands: the boxes shown so far, the window in front and the control with the focus.
void WriteMark(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  HWND named = window;
  if (window != nullptr && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0) {
    named = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  WCHAR name[kTitleChars] = {};
  std::string front = "-";
  if (named != nullptr && plat_GetDialogTemplateName(named, name, kTitleChars) > 0) {
    front = host_Narrow(name);
    if (front.starts_with("#")) front.erase(0, 1);
  }
  const HWND focus = GetFocus();
  request->log->marks.push_back("mark " + request->action->text + " boxes=" +
                                std::to_string(plat_GetMessageBoxCount()) + " front=" + front +
                                " focus=" + std::to_string(focus != nullptr ? GetDlgCtrlID(focus) : 0));
}
// "devmode FILE": the sheet's Apply round, then the DEVMODE it gave written to the file by the command's writer.
void WriteAppliedDevmode(void* context, HWND window)
{
  const auto* request = static_cast<const SheetStepContext*>(context);
  const std::string where = "line " + std::to_string(request->action->line);
  const HWND frame = SheetFrame(window, request->log, where);
  if (frame == nullptr) return;
  if (!request->log->writeDevmode) {
    request->log->problems.push_back(where + ": only the document sheets give a DEVMODE");
    return;
  }
  if (!SendMessageW(frame, PSM_APPLY, 0, 0)) {
    request->log->problems.push_back(where + ": the sheet kept its settings from being applied");
    return;
  }
  if (const std::string problem = request->log->writeDevmode(request->action->text); !problem.empty()) {
    request->log->problems.push_back(where + ": " + problem);
  }
}

// Every box the sheets show from now on answered as a person who goes on with the change: OK, else Yes.
int AcceptBox(void* /*context*/, HWND /*owner*/, LPCWSTR /*text*/, LPCWSTR /*caption*/, UINT style)
{
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDIGNORE;
    case MB_CANCELTRYCONTINUE: return IDCONTINUE;
    default: return IDOK;
  }
}

void StartAccepting(void* /*context*/, HWND /*window*/) { plat_SetMessageBoxHandler(AcceptBox, nullptr); }

void StopPainting(void* /*context*/, HWND /*window*/) { plat_SetPainting(FALSE); }
void StartPainting(void* /*context*/, HWND /*window*/) { plat_SetPainting(TRUE); }

void QueueCall(PLAT_UI_CALLBACK callback, void* context)
{
  PLAT_UI_STEP step{};
  step.kind = PLAT_UI_CALL;
  step.callback = callback;
  step.context = context;
  plat_QueueUiStep(&step);
}

}  // namespace

bool host_ReadSheetActions(const std::string& text, std::vector<SheetAction>& actions, std::string& error)
{
  actions.clear();
  bool closed = false;
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    ScriptReader in;
    if (!script_Tokenize(line, in.tokens, in.error)) {
      error = "line " + std::to_string(lineNumber) + ": " + in.error;
      return false;
    }
    if (in.tokens.empty()) continue;
    SheetAction action;
    action.line = lineNumber;
    if (!ReadAction(in, action)) {
      error = "line " + std::to_string(lineNumber) + ": " + in.error;
      return false;
    }
    if (closed && action.kind != SheetActionKind::Answer) {
      error = "line " + std::to_string(lineNumber) + ": only answers to message boxes may follow ok or cancel";
      return false;
    }
    closed = closed || action.kind == SheetActionKind::Ok || action.kind == SheetActionKind::Cancel;
    actions.push_back(action);
  }
  return true;
}

void host_QueueSheetActions(const std::vector<SheetAction>& actions, const std::u16string& snapshotFolder,
                            const std::string& hostFolder, SheetRunLog* log)
{
  SheetStepContext& snapshot = log->contexts.emplace_back(SheetStepContext{nullptr, log, snapshotFolder, hostFolder});
  bool snapshotQueued = snapshotFolder.empty();
  for (const SheetAction& action : actions) snapshotQueued = snapshotQueued || action.kind == SheetActionKind::Snapshot;
  for (const SheetAction& action : actions) {
    PLAT_UI_STEP step{};
    switch (action.kind) {
      case SheetActionKind::Tab:
        if (action.text.empty()) {
          QueueCall(SelectTabByIndex, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        } else {
          QueueCall(SelectTabByTitle, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        }
        break;
      case SheetActionKind::Click:
      case SheetActionKind::Type:
      case SheetActionKind::Paste:
      case SheetActionKind::Select:
        QueueCall(PlayOnControl, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Tips:
        QueueCall(ReadTips, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Snapshot:
        if (snapshotFolder.empty()) {
          log->problems.push_back("line " + std::to_string(action.line) + ": snapshot needs --snapshot DIR");
        } else {
          QueueCall(WriteNamedSnapshots,
                    &log->contexts.emplace_back(SheetStepContext{&action, log, snapshotFolder, hostFolder}));
        }
        break;
      case SheetActionKind::Controls:
        QueueCall(ReadControls, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Layout:
        QueueCall(CheckLayouts, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Key:
        QueueCall(PressKeyAtFocus, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::AutoAnswer:
        QueueCall(SetStandingAnswer, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Mark:
        QueueCall(WriteMark, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Entries:
        QueueCall(ReadEntries, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Devmode:
        QueueCall(WriteAppliedDevmode, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
      case SheetActionKind::Accept:
        QueueCall(StartAccepting, nullptr);
        break;
      case SheetActionKind::Painting:
        QueueCall(action.text == "on" ? StartPainting : StopPainting, nullptr);
        break;
      case SheetActionKind::Choose:
        // Choosers take their scripted answers in order, whenever the driver shows them.
        plat_ScriptFileChooser(host_Widen(action.text, CP_UTF8).c_str());
        break;
      case SheetActionKind::Answer:
        step.kind = PLAT_UI_CLICK;
        step.templateName = kBoxTemplate;
        step.controlId = action.control;
        plat_QueueUiStep(&step);
        break;
      case SheetActionKind::Apply:
      case SheetActionKind::Ok:
      case SheetActionKind::Cancel:
        if (!snapshotQueued && action.kind != SheetActionKind::Apply) {
          QueueCall(WriteSnapshots, &snapshot);
          snapshotQueued = true;
        }
        QueueCall(PressSheetButton, &log->contexts.emplace_back(SheetStepContext{&action, log, {}, {}}));
        break;
    }
  }
  if (!snapshotQueued) QueueCall(WriteSnapshots, &snapshot);
}

unsigned host_PrintSheetMessages(std::FILE* out, const SheetRunLog& log)
{
  const DWORD boxes = plat_GetMessageBoxCount();
  for (DWORD i = 0; i < boxes; ++i) {
    WCHAR caption[kCaptionChars] = {};
    WCHAR text[kMessageChars] = {};
    UINT style = 0;
    HWND owner = nullptr;
    int answer = 0;
    if (!plat_GetMessageBox(i, caption, kCaptionChars, text, kMessageChars, &style, &owner, &answer)) continue;
    const char* answerWord = "?";
    for (const WordRow& row : kAnswers) {
      if (row.value == answer) answerWord = row.word.data();
    }
    std::fprintf(out, "message %u: \"%s\" (style 0x%X) answered %s: %s\n", static_cast<unsigned>(i + 1),
                 host_Narrow(caption).c_str(), style, answerWord, host_Narrow(text).c_str());
  }
  for (const std::string& tip : log.tips) std::fprintf(out, "%s\n", tip.c_str());
  for (const std::string& control : log.controls) std::fprintf(out, "%s\n", control.c_str());
  for (const std::string& entry : log.entries) std::fprintf(out, "%s\n", entry.c_str());
  for (const std::string& finding : log.layout) std::fprintf(out, "%s\n", finding.c_str());
  for (const std::string& mark : log.marks) std::fprintf(out, "%s\n", mark.c_str());
  unsigned problems = 0;
  const DWORD faults = plat_GetUiFaultCount();
  for (DWORD i = 0; i < faults; ++i) {
    WCHAR fault[kFaultChars] = {};
    if (!plat_GetUiFault(i, fault, kFaultChars)) continue;
    std::fprintf(out, "fault: %s\n", host_Narrow(fault).c_str());
    ++problems;
  }
  for (const std::string& problem : log.problems) {
    std::fprintf(out, "fault: %s\n", problem.c_str());
    ++problems;
  }
  for (const std::string& path : log.snapshots) std::fprintf(out, "snapshot: %s\n", path.c_str());
  return problems;
}
