// Dialogs from resource templates: creation, the dialog manager's default procedure, keyboard navigation (Tab
// order, groups, the default button), modal loops that never wait for a person, and the dialog-item helpers.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "user_internal.h"
#include "win/arithmetic.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

// Base units of the system font at 96 DPI, and how a template font's units follow from its size: the cell
// height is 1.2 em, the average width 0.46 of the height (8 points at 96 DPI give the familiar 6 x 13).
constexpr int kSystemBaseX = 8;
constexpr int kSystemBaseY = 16;
constexpr int kCellPercent = 120;
constexpr int kWidthPercent = 46;
constexpr int kPointsPerInch = 72;
// Rounds of timer-only activity a modal loop allows before it gives up: a timer that re-arms forever must not
// keep a loop alive.
constexpr int kTimerOnlyRounds = 1000;
constexpr WCHAR kImageMarker = 0xFFFF;

// Windows whose modal loops are running on this thread, innermost last. usr_RunModalLoop adds its
// window on entry and removes it on the way out.
thread_local std::vector<HWND> t_modalStack;

// The pointer is borrowed from the window and stays good while the caller holds `w`; null means no
// window, or a window that is not a dialog.
DialogState* StateOf(const std::shared_ptr<Window>& w) { return w ? w->dialog.get() : nullptr; }

// With a message, the control is asked about that one key (the key in wParam, the message in
// lParam); with null it is asked what it handles in general.
LRESULT DialogCode(HWND control, const MSG* msg) {
  return SendMessageW(control, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Judged by what the control answers, not by its class name, so a control of another class that
// reports a push-button code counts too.
bool IsPushButton(HWND control) {
  return (DialogCode(control, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Tab stops in Tab order: children in creation order, entering control parents (pages of a sheet).
void CollectTabStops(HWND parent, std::vector<HWND>& out, bool tabStopsOnly) {
  auto p = usr_Get(parent);
  if (!p) return;
  // The walk runs over a copy of the child list and lets go of the parent first, so a change to
  // the parent's children cannot disturb the iteration.
  const std::vector<HWND> children = p->children;
  p.reset();
  for (HWND child : children) {
    auto c = usr_Get(child);
    // This test comes before the descent, so a hidden or disabled page drops out together with
    // everything on it, whatever the styles of its own controls.
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    // A control parent is not listed itself, even with WS_TABSTOP: its children take its place in
    // the order.
    if (c->exStyle & WS_EX_CONTROLPARENT) {
      c.reset();
      CollectTabStops(child, out, tabStopsOnly);
      continue;
    }
    if (!tabStopsOnly || (c->style & WS_TABSTOP)) out.push_back(child);
  }
}

}  // namespace

// Gives a template name in readable form: a string name as it is, an integer id as "#" and its
// decimal digits. Id 102 yields 2, 0, 1 from the remainders, each put in front, so the result is
// "#102".
std::u16string usr_TemplateText(LPCWSTR name) {
  if (name == nullptr) return u"";
  if (!IS_INTRESOURCE(name)) return name;
  unsigned v = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return u"#" + digits;
}

// Finds a control by id anywhere below a window (the pages of a sheet included), depth first.
HWND usr_FindById(HWND parent, int id) {
  auto p = usr_Get(parent);
  if (!p) return nullptr;
  const std::vector<HWND> children = p->children;
  p.reset();
  // All direct children are compared before any of them is entered, so a match on this level wins
  // over one nested inside an earlier sibling.
  for (HWND child : children) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  for (HWND child : children) {
    if (HWND found = usr_FindById(child, id)) return found;
  }
  return nullptr;
}

namespace {

void SetButtonLook(HWND button, DWORD look) {
  auto b = usr_Get(button);
  if (!b) return;
  const DWORD type = b->style & BS_TYPEMASK;
  // The look is changed just between plain and default push buttons. BM_SETSTYLE replaces the
  // button type, so sending it to a check box or an owner-drawn button would turn it into
  // something else.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return;
  b.reset();
  SendMessageW(button, BM_SETSTYLE, look, TRUE);
}

// Every push button of the dialog looks plain except `primary`, which looks default.
void ShowDefaultLook(HWND dialog, HWND primary) {
  std::vector<HWND> all;
  // Passing false takes in buttons without WS_TABSTOP as well, since they can carry the default
  // look too. Hidden and disabled ones are not collected and keep the look they have.
  CollectTabStops(dialog, all, false);
  for (HWND control : all) {
    if (control != primary && IsPushButton(control)) SetButtonLook(control, BS_PUSHBUTTON);
  }
  if (primary != nullptr && IsPushButton(primary)) SetButtonLook(primary, BS_DEFPUSHBUTTON);
}

// Asks by message rather than reading the state, so a dialog procedure can supply its own default.
// The low word counts only when the high word is DC_HASDEFID; otherwise Enter means IDOK.
WORD DefaultId(HWND dialog) {
  const LRESULT r = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : static_cast<WORD>(IDOK);
}

// Presses a button of the dialog as the keyboard does: a disabled button does nothing.
void PressCommand(HWND dialog, int id) {
  HWND button = usr_FindById(dialog, id);
  // Only a button that exists and is disabled stops the command. With no such button the command
  // is still sent, with a null control handle, so Escape reaches a dialog that has no Cancel
  // button.
  if (button != nullptr && !IsWindowEnabled(button)) return;
  // The command goes to the button's direct parent, as a real click would: for a button on a page
  // that is the page, not the sheet around it.
  HWND target = button != nullptr ? GetParent(button) : dialog;
  SendMessageW(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void BaseUnits(const PLAT_DIALOG_INFO& info, int& baseX, int& baseY) {
  const int dpi = static_cast<int>(GetDpiForSystem());
  // Without a template font the units are the system font's, scaled by DPI: 8 x 16 at 96 DPI, 12 x
  // 24 at 144.
  if (!(info.style & DS_SETFONT) || info.fontPointSize == 0) {
    baseX = MulDiv(kSystemBaseX, dpi, USER_DEFAULT_SCREEN_DPI);
    baseY = MulDiv(kSystemBaseY, dpi, USER_DEFAULT_SCREEN_DPI);
    return;
  }
  // For 8 points at 96 DPI: em = 8 * 96 / 72 = 10.67, rounded to 11; height = 11 * 1.2 = 13.2, so
  // 13; width = 13 * 0.46 = 5.98, so 6. The lower bound of 1 keeps tiny fonts from collapsing the
  // layout to nothing.
  const int em = MulDiv(info.fontPointSize, dpi, kPointsPerInch);
  baseY = std::max(1, MulDiv(em, kCellPercent, 100));
  baseX = std::max(1, MulDiv(baseY, kWidthPercent, 100));
}

// Each edge is mapped on its own, as MapDialogRect does: controls that meet in dialog units meet in pixels.
RECT MapUnits(int baseX, int baseY, SHORT x, SHORT y, SHORT cx, SHORT cy) {
  // With baseX 6, a control at x 1 and cx 1 gets left 1.5, rounded to 2, and right 3, so it is 1
  // pixel wide; its neighbour at x 2 starts at exactly 3. Scaling cx alone would give 2 pixels and
  // make them overlap.
  return RECT{MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(x + cx, baseX, 4), MulDiv(y + cy, baseY, 8)};
}

// Context of the two loop callbacks below. It holds the handle rather than the state, so a dialog
// destroyed during the loop is noticed by a failed lookup.
struct ModalDialog {
  HWND dialog;
};

bool DialogEnded(void* context) {
  auto w = usr_Get(static_cast<ModalDialog*>(context)->dialog);
  // A window that is gone counts as ended; without that the loop would go on for a dialog nobody
  // can close any more.
  return !w || !w->dialog || w->dialog->ended;
}

// Ends the dialog with -1, the same result DialogBoxParamW gives when the dialog cannot be
// created.
void DialogGiveUp(void* context) { EndDialog(static_cast<ModalDialog*>(context)->dialog, -1); }

}  // namespace

std::vector<HWND>& usr_ModalStack() { return t_modalStack; }

// Returns the nearest dialog at or above the window, the window itself included; for a control on
// a page that is the page. The climb stops at the first window without WS_CHILD, so it does not
// cross from a popup to its owner.
HWND usr_OwningDialog(HWND window) {
  for (HWND at = window; at != nullptr;) {
    auto w = usr_Get(at);
    if (!w) return nullptr;
    if (w->dialog) return at;
    if (!(w->style & WS_CHILD)) return nullptr;
    at = w->parent;
  }
  return nullptr;
}

void usr_DialogSetFocus(HWND dialog, HWND control) {
  if (control == nullptr) return;
  // A kill-focus handler of the control losing the focus may keep it (a field that refuses what it holds): the
  // dialog then leaves the look of its buttons and the selection as that move made them.
  (void)SetFocus(control);
  if (GetFocus() != control) return;
  const LRESULT code = DialogCode(control, nullptr);
  // Looks are settled for the whole top-level window, so moving the focus on a page also updates
  // the buttons of the sheet that holds it.
  HWND top = usr_TopLevel(dialog);
  // A focused push button takes the default look for as long as it has the focus, matching what
  // Enter would press. For any other control the look returns to the button with the dialog's
  // default id.
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    ShowDefaultLook(top, control);
  } else {
    ShowDefaultLook(top, usr_FindById(top, DefaultId(top)));
  }
  // Controls that ask for it, such as edit fields, have their whole text selected when the focus
  // arrives this way.
  if (code & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Runs until `ended` reports true or the loop gives up. Each turn does one thing, in fixed order:
// a non-timer message, else the next UI step, else a timer message, else give up. `ended` is
// checked again after each of the first three, so nothing further is handled once the window has
// its answer.
void usr_RunModalLoop(const ModalLoop& loop) {
  t_modalStack.push_back(loop.window);
  int timerRounds = 0;
  while (!loop.ended(loop.context)) {
    MSG msg;
    // Posted messages, sends and paints first; timers only when nothing else is waiting.
    if (PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
        PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFFFFFFu, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // A quit ends the loop and stays queued for the outer loop, as Windows does.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // The fault is recorded and giveUp called so that the caller finds a finished dialog with
        // a result, although nobody answered it.
        usr_RecordFault(u"a modal loop met WM_QUIT");
        loop.giveUp(loop.context);
        break;
      }
      // Only messages for windows under a top-level dialog are offered to IsDialogMessageW. When
      // that returns TRUE it has already handled or dispatched the message, so dispatching here as
      // well would deliver it twice.
      HWND top = msg.hwnd != nullptr ? usr_TopLevel(msg.hwnd) : nullptr;
      if (top == nullptr || usr_OwningDialog(top) == nullptr || !IsDialogMessageW(top, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      // A window that does not validate its paint would be painted forever.
      if (msg.message == WM_PAINT && msg.hwnd != nullptr) ValidateRect(msg.hwnd, nullptr);
      timerRounds = 0;
      continue;
    }
    // A UI step runs when no message but a timer is waiting, so it meets the window after the
    // effects of the previous step have been worked off.
    if (usr_RunNextStep(loop.window)) {
      timerRounds = 0;
      continue;
    }
    // The counter covers timer messages in a row; any other message or a UI step sets it back to
    // 0. After 1000 in succession the test fails and the loop gives up. It also gives up at once
    // when no timer message is available, instead of waiting for one.
    if (timerRounds++ < kTimerOnlyRounds && PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      DispatchMessageW(&msg);
      continue;
    }
    std::u16string text;
    // One extra unit makes room for the terminator; the second resize cuts the string to the
    // length really copied.
    text.resize(static_cast<std::size_t>(GetWindowTextLengthW(loop.window)) + 1);
    text.resize(static_cast<std::size_t>(GetWindowTextW(loop.window, text.data(), static_cast<int>(text.size()))));
    std::u16string name;
    if (auto w = usr_Get(loop.window); w && w->dialog) name = w->dialog->templateName;
    usr_RecordFault(u"modal window " + name + u" \"" + text + u"\" waited with nothing queued and no UI step left");
    loop.giveUp(loop.context);
    break;
  }
  // Reached on normal end, quit and give-up alike. The entry is removed by value, so this does not
  // depend on the window still being last.
  std::erase(t_modalStack, loop.window);
}

// Shared path of all template dialogs: make the window hidden, attach state and procedure, set the
// font, make the controls, send WM_INITDIALOG, set the focus, show. Returns null when the template
// cannot be read, a window cannot be made, or the dialog is destroyed while it initialises.
HWND usr_CreateDialogFromBytes(HINSTANCE instance, const BYTE* data, DWORD size, HWND parent, DLGPROC procedure,
                               LPARAM param, std::u16string templateName, DWORD addStyle, DWORD removeStyle) {
  usr_EnsureBuiltins();
  PLAT_DIALOG_INFO info;
  if (!plat_ReadDialogTemplate(data, size, &info)) return nullptr;
  // Removal comes last, so a bit present in both addStyle and removeStyle ends up cleared.
  const DWORD style = (info.style | addStyle) & ~removeStyle;
  int baseX, baseY;
  BaseUnits(info, baseX, baseY);
  RECT r = MapUnits(baseX, baseY, info.x, info.y, info.cx, info.cy);
  if (!(style & WS_CHILD) && parent != nullptr) {
    // A popup dialog's position is from its owner's client origin.
    POINT origin{0, 0};
    ClientToScreen(usr_TopLevel(parent), &origin);
    // Both edges move by the same amount, so the size is kept. A child dialog skips this, as its
    // position is already relative to its parent.
    OffsetRect(&r, origin.x, origin.y);
  }
  const DWORD exStyle = info.exStyle | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  // WS_VISIBLE is held back so the dialog does not appear half filled; the end of this function
  // shows it if the template asked for that.
  HWND dialog = CreateWindowExW(exStyle, WC_DIALOG, info.caption, style & ~WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (dialog == nullptr) return nullptr;
  {
    auto w = usr_Get(dialog);
    w->dialog = std::make_unique<DialogState>();
    w->dialog->baseX = baseX;
    w->dialog->baseY = baseY;
    w->dialog->templateName = std::move(templateName);
  }
  // The procedure is stored after creation, so it does not see the messages CreateWindowExW sends.
  // With a template font, WM_SETFONT reaches it before WM_INITDIALOG.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
  // The template's font goes to the dialog, then to each control as it is made.
  const HFONT font = (style & DS_SETFONT) && info.fontPointSize != 0 ? usr_DialogFont(info.fontName, info.fontPointSize) : nullptr;
  if (font != nullptr) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  for (UINT i = 0; i < info.controlCount; ++i) {
    PLAT_DIALOG_CONTROL_INFO control;
    // One unreadable control discards the whole dialog. The error code is set after DestroyWindow
    // so that the cleanup cannot overwrite it.
    if (!plat_ReadDialogControl(data, size, i, &control) || control.className == nullptr) {
      DestroyWindow(dialog);
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    // A class nobody registered yet gets a plain window of that name: the template still opens.
    if (!usr_FindClass(control.className)) usr_RegisterBuiltinClass(control.className, DefWindowProcW, 0);
    const RECT cr = MapUnits(baseX, baseY, control.x, control.y, control.cx, control.cy);
    // A title given by ordinal travels as a three-unit string: the marker 0xFFFF, the ordinal, a
    // zero. Ordinal 0 means the control has ordinary text.
    const WCHAR image[3] = {kImageMarker, control.textOrdinal, 0};
    LPCWSTR text = control.textOrdinal != 0 ? image : control.text;
    // For a child window the menu parameter carries the control id. WS_CHILD is forced whatever
    // the template says, since id lookup and keyboard navigation work through the parent's child
    // list.
    HWND created = CreateWindowExW(control.exStyle | WS_EX_NOPARENTNOTIFY, control.className, text,
                                   control.style | WS_CHILD, cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top,
                                   dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.id)), instance,
                                   nullptr);
    // With DS_NOFAILCREATE a control that cannot be made is skipped and the rest of the dialog is
    // still built, hence the null checks below.
    if (created == nullptr && !(style & DS_NOFAILCREATE)) {
      DestroyWindow(dialog);
      return nullptr;
    }
    if (created != nullptr && font != nullptr) SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (created != nullptr && usr_Upper(control.className) == u"BUTTON" &&
        (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      auto w = usr_Get(dialog);
      // The first default push button in template order wins; 0 stands for "none yet", so later
      // ones leave it alone.
      if (w->dialog->defaultId == 0) w->dialog->defaultId = static_cast<WORD>(control.id);
    }
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // The first tab stop goes along in wParam. A nonzero answer asks for the focus to be put there;
  // zero leaves the focus wherever the procedure has set it.
  const LRESULT focusIt = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may destroy the dialog, or just its first control, while handling WM_INITDIALOG,
  // so both handles are tested again before use.
  if (!IsWindow(dialog)) return nullptr;
  if (focusIt != 0 && first != nullptr && IsWindow(first)) usr_DialogSetFocus(dialog, first);
  if (style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

WINBASEAPI HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM param) {
  HRSRC found = FindResourceW(instance, templateName, RT_DIALOG);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
  const DWORD size = SizeofResource(instance, found);
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The name is kept with the dialog as text so that a fault from the modal loop can say which
  // template was waiting.
  return usr_CreateDialogFromBytes(instance, data, size, parent, procedure, param, usr_TemplateText(templateName), 0, 0);
}

WINBASEAPI HWND plat_CreateDialogFromResource(HINSTANCE instance, LPCVOID data, DWORD size, HWND parent,
                                              DLGPROC procedure, LPARAM param) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return usr_CreateDialogFromBytes(instance, static_cast<const BYTE*>(data), size, parent, procedure, param,
                                   u"(in memory)", 0, 0);
}

// Creates the dialog, disables the owner, runs the loop and returns the value given to EndDialog,
// or -1 when creation fails, the loop gives up or the dialog is destroyed before it ends.
WINBASEAPI INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM param) {
  HWND owner = parent != nullptr ? usr_TopLevel(parent) : nullptr;
  HWND dialog = CreateDialogParamW(instance, templateName, owner, procedure, param);
  if (dialog == nullptr) return -1;
  {
    auto w = usr_Get(dialog);
    w->dialog->modal = true;
  }
  // Remembered so that an owner already disabled, for instance by an outer modal dialog, is not
  // enabled when this one closes.
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ModalDialog context{dialog};
  // EndDialog may already have been called from WM_INITDIALOG; the dialog is then neither shown
  // nor run, and its result is still returned.
  if (!DialogEnded(&context)) {
    ShowWindow(dialog, SW_SHOW);
    const HWND previousActive = SetActiveWindow(dialog);
    usr_RunModalLoop(ModalLoop{dialog, DialogEnded, DialogGiveUp, &context});
    if (previousActive != nullptr && IsWindow(previousActive)) SetActiveWindow(previousActive);
  }
  INT_PTR result = -1;
  // The result lives in the window's state, so it has to be read before DestroyWindow below.
  if (auto w = usr_Get(dialog); w && w->dialog) result = w->dialog->result;
  // The owner is enabled before the dialog is destroyed; the other way round, activation could
  // pass to some other window, because a disabled owner cannot take it.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(dialog);
  return result;
}

// Marks the dialog as ended, stores the result and hides the window, but destroys nothing. The
// modal loop sees the mark on its next turn and DialogBoxParamW does the destroying. A second call
// replaces the result.
WINBASEAPI BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto w = usr_Get(dialog);
  if (!w || !w->dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->dialog->ended = true;
  w->dialog->result = result;
  w.reset();
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

WINBASEAPI LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(dialog);
  if (!w) return 0;
  auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  w.reset();
  if (procedure != nullptr) {
    // Cleared before the call so that a procedure which handles a message without setting a result
    // returns 0, not what an earlier message left behind.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = procedure(dialog, message, wParam, lParam);
    // Nonzero means the procedure dealt with the message. If it destroyed the window instead, the
    // default handling below must not run either.
    if (handled != 0 || !IsWindow(dialog)) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
          // For these messages the procedure's return value is itself the answer, such as a brush
          // or an item index; for the others the answer is read from DWLP_MSGRESULT.
          return handled;
        default:
          return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
      }
    }
  }
  // Looked up afresh because the procedure has run in between. `state` is borrowed from `w`, so
  // the cases below take what they need from it before they release `w`.
  w = usr_Get(dialog);
  DialogState* state = StateOf(w);
  switch (message) {
    case WM_INITDIALOG:
      return 0;
    case DM_GETDEFID:
      return state != nullptr && state->defaultId != 0 ? MAKELRESULT(state->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      if (state == nullptr) return FALSE;
      const WORD previous = state->defaultId;
      state->defaultId = static_cast<WORD>(wParam);
      w.reset();
      // The old button is made plain before the new one is made default, so setting the same id
      // again still ends with the default look.
      if (HWND old = usr_FindById(dialog, previous)) SetButtonLook(old, BS_PUSHBUTTON);
      if (HWND now = usr_FindById(dialog, static_cast<int>(wParam))) SetButtonLook(now, BS_DEFPUSHBUTTON);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      w.reset();
      // A nonzero low word of lParam means wParam is the control to focus. Otherwise wParam is a
      // direction: zero for the next tab stop, nonzero for the previous one.
      HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                        : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      usr_DialogSetFocus(dialog, target);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND saved = state != nullptr ? state->savedFocus : nullptr;
      w.reset();
      // The remembered control is used if it still exists and still belongs to this dialog;
      // otherwise the focus goes to the first tab stop.
      if (saved == nullptr || !IsWindow(saved) || !IsChild(dialog, saved)) saved = GetNextDlgTabItem(dialog, nullptr, FALSE);
      if (saved != nullptr) usr_DialogSetFocus(dialog, saved);
      return 0;
    }
    case WM_CLOSE: {
      w.reset();
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // A disabled Cancel button blocks closing. Without a Cancel button the procedure still gets
      // IDCANCEL and decides what to do: nothing is destroyed here.
      if (cancel == nullptr || IsWindowEnabled(cancel)) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return 0;
    default:
      w.reset();
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// TRUE means the message is finished with, either used for navigation or translated and dispatched
// here, and the caller must not dispatch it again. FALSE means it does not belong to this dialog
// and is still the caller's to deliver.
WINBASEAPI BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (msg == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    const LRESULT code = focus != nullptr ? DialogCode(focus, msg) : 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (msg->wParam) {
      case VK_TAB:
        // A control that claims the key, here and in the cases below, gets it through the normal
        // dispatch at the end.
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        usr_DialogSetFocus(dialog, GetNextDlgTabItem(dialog, focus, shift));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
        if (focus == nullptr) return TRUE;
        // Left and Up go back, Right and Down go forward, within the control's group and round its
        // ends.
        HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        if (next != nullptr && next != focus) {
          usr_DialogSetFocus(dialog, next);
          // A radio button reached by an arrow key is clicked too, so the choice follows the
          // focus.
          if (DialogCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        int id = DefaultId(dialog);
        // Enter presses the focused push button if there is one, and the dialog's default button
        // otherwise.
        if (focus != nullptr && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) id = GetDlgCtrlID(focus);
        PressCommand(dialog, id);
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        PressCommand(dialog, IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

WINBASEAPI HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) return nullptr;
  std::vector<HWND> stops;
  CollectTabStops(dialog, stops, true);
  // With no tab stop at all the given control comes back unchanged, so the focus stays where it
  // is.
  if (stops.empty()) return control;
  auto at = std::find(stops.begin(), stops.end(), control);
  // A control outside the list, null included, starts at an end: the first stop going forward, the
  // last going back. This is how the initial focus is found.
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  const std::size_t i = static_cast<std::size_t>(at - stops.begin());
  const std::size_t n = stops.size();
  // Wraps at both ends. With 3 stops, back from 0 gives (0 + 3 - 1) % 3 = 2 and forward from 2
  // gives 3 % 3 = 0. Adding n first keeps the unsigned index from dropping below zero.
  return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

WINBASEAPI HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  HWND parent = GetAncestor(control, GA_PARENT);
  auto p = usr_Get(parent);
  if (!p) return nullptr;
  const std::vector<HWND> siblings = p->children;
  p.reset();
  auto at = std::find(siblings.begin(), siblings.end(), control);
  if (at == siblings.end()) return nullptr;
  // The group runs from the nearest WS_GROUP at or before the control up to the next WS_GROUP.
  auto first = at;
  while (first != siblings.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP)) --first;
  // Starts one past the control, so a WS_GROUP on the control itself opens its group rather than
  // ending it.
  auto last = at + 1;
  while (last != siblings.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP)) ++last;
  std::vector<HWND> group;
  for (auto it = first; it != last; ++it) {
    // The control stays in even when hidden or disabled, so the search below finds it and the
    // group is not empty. A control alone in its group gets itself back.
    if (*it == control || (IsWindowVisible(*it) && IsWindowEnabled(*it))) group.push_back(*it);
  }
  auto self = std::find(group.begin(), group.end(), control);
  const std::size_t i = static_cast<std::size_t>(self - group.begin());
  const std::size_t n = group.size();
  return group[previous ? (i + n - 1) % n : (i + 1) % n];
}

WINBASEAPI BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto w = usr_Get(dialog);
  if (!w || !w->dialog || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Uses the units stored when the dialog was made and overwrites the rectangle. With 6 x 13
  // units, right 50 becomes 75 and bottom 14 becomes 22.75, rounded to 23.
  rect->left = MulDiv(rect->left, w->dialog->baseX, 4);
  rect->right = MulDiv(rect->right, w->dialog->baseX, 4);
  rect->top = MulDiv(rect->top, w->dialog->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, w->dialog->baseY, 8);
  return TRUE;
}

// Units of the system font, not of any dialog's own font: width in the low word, height in the
// high word, so 8 and 16 at 96 DPI.
WINBASEAPI LONG GetDialogBaseUnits() {
  const int dpi = static_cast<int>(GetDpiForSystem());
  return MAKELONG(MulDiv(kSystemBaseX, dpi, USER_DEFAULT_SCREEN_DPI), MulDiv(kSystemBaseY, dpi, USER_DEFAULT_SCREEN_DPI));
}

// Looks at direct children and no deeper; usr_FindById is the one that also enters pages.
WINBASEAPI HWND GetDlgItem(HWND dialog, int id) {
  auto w = usr_Get(dialog);
  if (!w) return nullptr;
  for (HWND child : w->children) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

WINBASEAPI LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  // A missing control gives 0, which a caller cannot tell from a control that answers 0.
  return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

WINBASEAPI BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr && SetWindowTextW(control, text);
}

WINBASEAPI UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  // Emptied up front so that the caller has a valid empty string even when the control does not
  // exist.
  if (buffer != nullptr && capacity > 0) buffer[0] = u'\0';
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? static_cast<UINT>(GetWindowTextW(control, buffer, capacity)) : 0;
}

WINBASEAPI BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::u16string text;
  const bool negative = isSigned && static_cast<int>(value) < 0;
  // The sign is removed in 64 bits because the most negative value has no positive 32-bit
  // counterpart: 0x80000000 becomes 2147483648 and is written as "-2147483648".
  unsigned long long magnitude = negative ? 0ull - static_cast<long long>(static_cast<int>(value)) : value;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) text.insert(text.begin(), u'-');
  return SetDlgItemTextW(dialog, id, text.c_str());
}

WINBASEAPI UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Stays FALSE until the whole text has been accepted, which lets a caller tell a real 0 from a
  // failure.
  if (translated != nullptr) *translated = FALSE;
  WCHAR text[64];
  if (GetDlgItem(dialog, id) == nullptr) return 0;
  GetDlgItemTextW(dialog, id, text, 64);
  const WCHAR* p = text;
  while (*p == u' ') ++p;
  bool negative = false;
  // A sign is taken only for signed reads; in an unsigned read "-5" fails the digit test that
  // follows.
  if (isSigned && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
  if (*p < u'0' || *p > u'9') return 0;
  unsigned long long value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is. The
    // signed limit is one above the largest positive number, to let "-2147483648" through.
    if (value > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*p == u' ') ++p;
  // Rejects trailing characters, as in "12a", and a signed 2147483648 without a minus, which the
  // loop had let pass.
  if (*p != u'\0' || (isSigned && !negative && value > 0x7FFFFFFFull)) return 0;
  if (translated != nullptr) *translated = TRUE;
  // Negated as unsigned, which is defined for all values: 5 becomes 0xFFFFFFFB, the bits of -5.
  return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
}

WINBASEAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

WINBASEAPI UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

WINBASEAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  // The range includes both ends and ids without a control are skipped. If `check` lies outside
  // it, all the buttons found are cleared.
  for (int id = first; id <= last; ++id) {
    if (HWND control = GetDlgItem(dialog, id)) SendMessageW(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
