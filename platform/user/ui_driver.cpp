// The UI driver: finding dialogs and controls, acting on them as a person would, the queue of scripted steps
// that modal loops take when idle, and the record of script faults.
#include <algorithm>
#include <deque>

#include "user_internal.h"
#include "win/commctrl.h"
#include "win/error.h"
#include "win/ui_driver.h"

namespace {

constexpr DWORD kListNotify = 0x1;  // LBS_NOTIFY

// The strings are copies, since the step runs later, when the caller's buffers may be gone. The
// two flags keep a null pointer distinct from an empty string, which changes what a step does.
struct QueuedStep {
  PLAT_UI_STEP step;
  std::u16string templateName;
  std::u16string text;
  bool hasTemplate;
  bool hasText;
};

// One record for the whole process, with one lock over both lists. Steps are taken from the front
// as modal loops run them; faults stay until cleared.
struct DriverState {
  std::mutex lock;
  std::deque<QueuedStep> steps;
  std::vector<std::u16string> faults;
};

DriverState& State() {
  static DriverState state;
  return state;
}

// With id 5 in a dialog of template 100 the result reads like "control #5 (Button) of dialog
// #100". The search for the dialog starts at the parent, so a nested dialog is described by the
// one around it.
std::u16string Describe(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  std::u16string text = u"control ";
  const int id = GetDlgCtrlID(window);
  text += usr_TemplateText(MAKEINTRESOURCEW(id)) + u" (" + name + u")";
  if (HWND dialog = usr_OwningDialog(GetAncestor(window, GA_PARENT))) {
    if (auto d = usr_Get(dialog); d && d->dialog) text += u" of dialog " + d->dialog->templateName;
  }
  return text;
}

// A person can use only a live, visible, enabled window.
bool Usable(HWND control, const char16_t* action) {
  // This test comes first because a dead handle has no class or id for Describe to read.
  if (!IsWindow(control)) {
    usr_RecordFault(std::u16string(action) + u": no such window");
    return false;
  }
  if (!IsWindowVisible(control) || !IsWindowEnabled(control)) {
    usr_RecordFault(std::u16string(action) + u": " + Describe(control) + u" is hidden or disabled");
    return false;
  }
  return true;
}

void Focus(HWND control) {
  HWND dialog = usr_OwningDialog(GetAncestor(control, GA_PARENT));
  // Inside a dialog the focus must move through the dialog manager, or the default-button look
  // would stay behind.
  if (dialog != nullptr) {
    usr_DialogSetFocus(dialog, control);
  } else {
    SetFocus(control);
  }
}

// Gives the control the focus as the person's press does. False when the press is lost: the control losing the
// focus kept it and showed a message box (a field refusing what it holds), which takes the press as a box does
// on Windows (disabling its owner cancels the press), so the click ends there.
bool Press(HWND control) {
  const DWORD boxes = plat_GetMessageBoxCount();
  Focus(control);
  // Both signs are needed to call the press lost. If the count goes from 3 to 4 and the focus is
  // elsewhere, the answer is false; if the focus is elsewhere but the count is still 3, the click
  // goes on.
  return GetFocus() == control || plat_GetMessageBoxCount() == boxes;
}

// Walks depth first without stopping at a match, so the last one wins: of two open dialogs from
// one template, the later created top-level one is found. Without a match `found` is left as it
// was.
void FindDialogs(const std::vector<HWND>& windows, const std::u16string& name, HWND& found) {
  for (HWND h : windows) {
    auto w = usr_Get(h);
    if (!w) continue;
    if (w->dialog && !w->dialog->ended && w->dialog->templateName == name) found = h;
    // The child list is copied and the record released before descending, so the recursion holds
    // on to no window.
    const std::vector<HWND> children = w->children;
    w.reset();
    FindDialogs(children, name, found);
  }
}

}  // namespace

// Takes the driver's lock, which is not recursive, so no caller may hold it.
void usr_RecordFault(std::u16string text) {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  state.faults.push_back(std::move(text));
}

bool usr_RunNextStep(HWND modal) {
  QueuedStep queued;
  {
    // The lock covers only the removal. A step can open another modal window whose loop comes back
    // here for the next step, or its callback can queue more; holding the lock while it runs would
    // deadlock.
    DriverState& state = State();
    std::lock_guard guard(state.lock);
    if (state.steps.empty()) return false;
    queued = std::move(state.steps.front());
    state.steps.pop_front();
  }
  PLAT_UI_STEP& step = queued.step;
  HWND window = modal;
  if (queued.hasTemplate) {
    // The stored name already has the "#<id>" form for an ordinal, and the lookup leaves a name
    // unchanged, so the two compare equal.
    window = plat_FindDialog(queued.templateName.c_str());
    if (window == nullptr) {
      usr_RecordFault(u"UI step: no open dialog " + queued.templateName);
      // A step that fails is still used up and answers true, since false means an empty queue.
      return true;
    }
  }
  // Control id 0 means the window itself, so a close step without an id goes to the dialog.
  if (step.controlId != 0) {
    HWND control = usr_FindById(window, step.controlId);
    if (control == nullptr) {
      usr_RecordFault(u"UI step: no control " + usr_TemplateText(MAKEINTRESOURCEW(step.controlId)) + u" in the window");
      return true;
    }
    window = control;
  }
  LPCWSTR text = queued.hasText ? queued.text.c_str() : nullptr;
  switch (step.kind) {
    case PLAT_UI_CLICK: plat_Click(window); break;
    case PLAT_UI_TYPE: plat_TypeText(window, text != nullptr ? text : u""); break;
    case PLAT_UI_SELECT: plat_SelectItem(window, static_cast<int>(step.value)); break;
    // For a key step the mere presence of a text, even an empty one, means that Shift is held.
    case PLAT_UI_KEY: plat_PressKey(window, static_cast<UINT>(step.value), text != nullptr); break;
    case PLAT_UI_CALL:
      if (step.callback != nullptr) step.callback(step.context, window);
      break;
    case PLAT_UI_CLOSE: SendMessageW(window, WM_CLOSE, 0, 0); break;
    default: usr_RecordFault(u"UI step: unknown kind"); break;
  }
  return true;
}

WINBASEAPI HWND plat_FindDialog(LPCWSTR templateName) {
  HWND found = nullptr;
  // Only windows of the calling thread are searched, and the name must match exactly, case
  // included.
  FindDialogs(usr_Queue().windows, usr_TemplateText(templateName), found);
  return found;
}

WINBASEAPI int plat_GetDialogTemplateName(HWND dialog, LPWSTR buffer, int capacity) {
  auto w = usr_Get(dialog);
  if (!w || !w->dialog || buffer == nullptr || capacity < 1) return 0;
  const std::u16string& name = w->dialog->templateName;
  // One place is kept for the terminator: "#1234" with capacity 4 gives "#12" and returns 3.
  const int n = std::min<int>(static_cast<int>(name.size()), capacity - 1);
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

WINBASEAPI HWND plat_FindControl(LPCWSTR templateName, int id) {
  HWND dialog = plat_FindDialog(templateName);
  return dialog != nullptr ? usr_FindById(dialog, id) : nullptr;
}

WINBASEAPI HWND plat_FindControlIn(HWND window, int id) { return usr_FindById(window, id); }

WINBASEAPI BOOL plat_Click(HWND control) {
  if (!Usable(control, u"click")) return FALSE;
  const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  // The control's own answer decides, not its class name, so a custom button is clicked through
  // BM_CLICK too.
  if (code & DLGC_BUTTON) {
    if (Press(control)) SendMessageW(control, BM_CLICK, 0, 0);
    return TRUE;
  }
  // Only a tab stop takes the focus from a click. A press lost to a message box still returns
  // TRUE, because the person did press.
  if ((GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) && !Press(control)) return TRUE;
  RECT r;
  GetClientRect(control, &r);
  const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
  SendMessageW(control, WM_LBUTTONDOWN, 1, at);
  SendMessageW(control, WM_LBUTTONUP, 0, at);
  return TRUE;
}

WINBASEAPI BOOL plat_TypeText(HWND control, LPCWSTR text) {
  if (!Usable(control, u"type") || text == nullptr) return FALSE;
  Focus(control);
  // Selecting everything first makes the typed text replace the old content.
  SendMessageW(control, EM_SETSEL, 0, -1);
  for (const WCHAR* p = text; *p != 0; ++p) SendMessageW(control, WM_CHAR, *p, 1);
  return TRUE;
}

WINBASEAPI BOOL plat_SelectItem(HWND control, int index) {
  if (!Usable(control, u"select")) return FALSE;
  // A sheet frame is known by its property, so it is handled before the class names are compared.
  if (GetPropW(control, usr_kSheetFrameProp) != nullptr) {
    return SendMessageW(control, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
  }
  WCHAR name[64] = {};
  GetClassNameW(control, name, 64);
  const std::u16string cls = usr_Upper(name);
  HWND parent = GetParent(control);
  const WORD id = static_cast<WORD>(GetDlgCtrlID(control));
  const LPARAM from = reinterpret_cast<LPARAM>(control);
  if (cls == u"LISTBOX") {
    if (!Press(control)) return TRUE;
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL does not notify the parent, so the notice a person's choice would cause is sent
    // here, and only if the list's style asks for it.
    if (GetWindowLongW(control, GWL_STYLE) & kListNotify) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), from);
    return TRUE;
  }
  if (cls == u"COMBOBOX") {
    if (!Press(control)) return TRUE;
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), from);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), from);
    return TRUE;
  }
  if (cls == u"SYSTABCONTROL32") {
    NMHDR hdr{control, id, TCN_SELCHANGING};
    // A nonzero answer from the parent refuses the change: the tab stays where it is and no fault
    // is recorded.
    if (SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr)) != 0) return FALSE;
    SendMessageW(control, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Sent after the selection has moved, so that the parent reads the new index.
    hdr.code = TCN_SELCHANGE;
    SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
    return TRUE;
  }
  usr_RecordFault(u"select: " + Describe(control) + u" has no items");
  return FALSE;
}

WINBASEAPI BOOL plat_PressKey(HWND window, UINT key, BOOL shift) {
  // Without a window the key goes to the focus, or failing that to the innermost modal window.
  if (window == nullptr) window = GetFocus();
  if (window == nullptr && !usr_ModalStack().empty()) window = usr_ModalStack().back();
  if (!Usable(window, u"key")) return FALSE;
  ThreadQueue& q = usr_Queue();
  const BYTE keep = q.keys[VK_SHIFT];
  if (shift) q.keys[VK_SHIFT] = 0x80;
  // The high bit marks a key as down. The mask keeps the index within the table's 256 entries.
  q.keys[key & 0xFF] = 0x80;
  MSG msg{window, WM_KEYDOWN, key, 1, 0, {}, 0};
  HWND top = usr_TopLevel(window);
  // The dialog manager sees the key first, for Tab, Enter and the like; translation and dispatch
  // follow only if it does not take it.
  if (top == nullptr || usr_OwningDialog(top) == nullptr || !IsDialogMessageW(top, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The character the key typed is delivered now, not at the next loop turn.
  MSG typed;
  while (PeekMessageW(&typed, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) DispatchMessageW(&typed);
  q.keys[key & 0xFF] = 0;
  // Restored last, so that when the key is Shift itself its earlier state wins over the 0 just
  // written.
  q.keys[VK_SHIFT] = keep;
  // The key may have destroyed the window, as Enter can by closing a dialog.
  if (IsWindow(window)) SendMessageW(window, WM_KEYUP, key, 1);
  return TRUE;
}

WINBASEAPI void plat_QueueUiStep(const PLAT_UI_STEP* step) {
  if (step == nullptr) return;
  QueuedStep queued{*step, step->templateName != nullptr ? usr_TemplateText(step->templateName) : u"",
                    step->text != nullptr ? std::u16string(step->text) : u"", step->templateName != nullptr,
                    step->text != nullptr};
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  state.steps.push_back(std::move(queued));
}

WINBASEAPI DWORD plat_GetPendingUiSteps() {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  // A step that is running has already left the queue and is not counted.
  return static_cast<DWORD>(state.steps.size());
}

WINBASEAPI void plat_ClearUiSteps() {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  state.steps.clear();
}

WINBASEAPI DWORD plat_GetUiFaultCount() {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.faults.size());
}

WINBASEAPI BOOL plat_GetUiFault(DWORD index, LPWSTR buffer, int capacity) {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.faults.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied under the lock, since another thread's new fault could move the stored strings.
  usr_CopyText(state.faults[index], buffer, capacity);
  return TRUE;
}

WINBASEAPI void plat_ClearUiFaults() {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  state.faults.clear();
}
