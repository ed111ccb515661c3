// Headless message boxes: recorded, answered by a handler, a script, a queued UI step while the box runs modal
// in its owner's thread, or the unattended answer.
#include <mutex>
#include <string>
#include <vector>

#include "user_internal.h"
#include "win/error.h"
#include "win/text.h"
#include "win/ui_driver.h"

namespace {

// Id of the text control, chosen apart from the ids in kButtons so that looking up a button cannot
// find the text.
constexpr int kStaticTextId = 0xFFFF;
constexpr int kBoxWidth = 360;
constexpr int kBoxHeight = 140;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMargin = 10;
constexpr int kMaxButtons = 3;

// Record of one box as the caller asked for it. The answer is 0 until MessageBoxW has settled it,
// just before the record is stored.
struct ShownBox {
  HWND owner;
  std::u16string caption;
  std::u16string text;
  UINT style;
  int answer;
};

// Shared by all threads and guarded by `lock`. `next` is the index of the first script answer not
// yet used.
struct BoxState {
  std::mutex lock;
  std::vector<ShownBox> shown;
  std::vector<int> script;
  std::size_t next = 0;
  PLAT_MESSAGEBOX_HANDLER handler = nullptr;
  void* context = nullptr;
  bool requireScripted = false;
};

BoxState& State() {
  static BoxState state;
  return state;
}

struct BoxButton {
  int id;
  usr_LocalText text;  // {null, null}: no button
};
// The buttons of each box type, left to right.
constexpr BoxButton kButtons[][kMaxButtons] = {
    {{IDOK, usr_kOk}, {0, usr_kNoText}, {0, usr_kNoText}},
    {{IDOK, usr_kOk}, {IDCANCEL, usr_kCancel}, {0, usr_kNoText}},
    {{IDABORT, usr_kAbort}, {IDRETRY, usr_kRetry}, {IDIGNORE, usr_kIgnore}},
    {{IDYES, usr_kYes}, {IDNO, usr_kNo}, {IDCANCEL, usr_kCancel}},
    {{IDYES, usr_kYes}, {IDNO, usr_kNo}, {0, usr_kNoText}},
    {{IDRETRY, usr_kRetry}, {IDCANCEL, usr_kCancel}, {0, usr_kNoText}},
    {{IDCANCEL, usr_kCancel}, {IDTRYAGAIN, usr_kTryAgain}, {IDCONTINUE, usr_kContinue}},
};
// Rows are picked by the type bits of the style, so there must be one per type from MB_OK (0) to
// MB_CANCELTRYCONTINUE (6). MessageBoxW refuses higher types before the table is used.
static_assert(std::size(kButtons) == MB_CANCELTRYCONTINUE + 1);

// What a box answers when nobody does: the button that declines, so that no job waits and none goes on as if
// a user had agreed.
int UnattendedAnswer(UINT buttons) {
  switch (buttons) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    // The types left over all have a Cancel button, so this answer is one the box really offers.
    default:
      return IDCANCEL;
  }
}

bool HasButton(UINT buttons, int id) {
  for (const BoxButton& b : kButtons[buttons]) {
    // Empty places in a row have id 0, so the text is tested as well; otherwise a command with id
    // 0 would pass for a button.
    if (b.id == id && b.text.english != nullptr) return true;
  }
  return false;
}

// Lives on the stack of RunModalBox. The window points to it through DWLP_USER and is destroyed
// before that function returns.
struct RunningBox {
  HWND window;
  UINT buttons;
  bool ended = false;
  int answer = 0;
};

INT_PTR BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  auto* running = reinterpret_cast<RunningBox*>(GetWindowLongPtrW(box, DWLP_USER));
  if (running == nullptr) return FALSE;
  // In a Yes/No box IDCANCEL matches neither this test nor the next, so Escape and the close box
  // leave it open.
  if (message == WM_COMMAND && HasButton(running->buttons, LOWORD(wParam))) {
    running->answer = LOWORD(wParam);
    running->ended = true;
    return TRUE;
  }
  // The close box and Escape answer as Cancel only where the box has it (or OK alone).
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && running->buttons == MB_OK) {
    running->answer = IDOK;
    running->ended = true;
    return TRUE;
  }
  return FALSE;
}

bool BoxEnded(void* context) { return static_cast<RunningBox*>(context)->ended; }

// Fills in a nonzero answer, so MessageBoxW treats the box as answered and skips its own fallback;
// the loop has already recorded the fault.
void BoxGiveUp(void* context) {
  auto* running = static_cast<RunningBox*>(context);
  running->answer = UnattendedAnswer(running->buttons);
  running->ended = true;
}

// Shows the box as a modal window so that queued UI steps can press its buttons; 0 when none did.
int RunModalBox(HWND owner, const ShownBox& box, UINT buttons) {
  HWND ownerWindow = owner != nullptr && usr_Get(owner) ? usr_TopLevel(owner) : nullptr;
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, WC_DIALOG, box.caption.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, kBoxWidth, kBoxHeight,
                                ownerWindow, nullptr, nullptr, nullptr);
  if (window == nullptr) return 0;
  RunningBox running{window, buttons};
  {
    auto w = usr_Get(window);
    // The box has no template, so the dialog state is attached by hand. That is what makes the
    // modal loop offer its messages to IsDialogMessageW.
    w->dialog = std::make_unique<DialogState>();
    w->dialog->modal = true;
    w->dialog->templateName = u"MessageBox";
    // These two bits choose the default button, counted from 0. MB_YESNO with MB_DEFBUTTON2 gives
    // 1, so IDNO. A value of 3 is past the end of a row and falls back to the first button.
    const UINT defaultIndex = (box.style >> 8) & 0x3;
    w->dialog->defaultId = static_cast<WORD>(kButtons[buttons][defaultIndex < kMaxButtons ? defaultIndex : 0].id);
  }
  // Stored before the procedure, so BoxProc finds its state from its first message on.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&running));
  SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(BoxProc));
  CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"STATIC", box.text.c_str(), WS_CHILD | WS_VISIBLE, kMargin, kMargin,
                  kBoxWidth - 2 * kMargin, kBoxHeight - kButtonHeight - 3 * kMargin, window,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStaticTextId)), nullptr, nullptr);
  // The row of buttons stands at the box's right, in the order of its type: the affirmative one first.
  int count = 0;
  for (const BoxButton& b : kButtons[buttons]) count += b.text.english != nullptr ? 1 : 0;
  // Places the row so that its last button ends one margin short of the box's width. For two
  // buttons x = 360 - 10 - 150 - 10 = 190; the second starts at 275 and ends at 350.
  int x = kBoxWidth - kMargin - count * kButtonWidth - (count - 1) * kMargin;
  for (const BoxButton& b : kButtons[buttons]) {
    if (b.text.english == nullptr) continue;
    CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"BUTTON", usr_Text(b.text), WS_CHILD | WS_VISIBLE | WS_TABSTOP, x,
                    kBoxHeight - kButtonHeight - kMargin, kButtonWidth, kButtonHeight, window,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)), nullptr, nullptr);
    x += kButtonWidth + kMargin;
  }
  const bool ownerWasEnabled = ownerWindow != nullptr && IsWindowEnabled(ownerWindow);
  if (ownerWasEnabled) EnableWindow(ownerWindow, FALSE);
  ShowWindow(window, SW_SHOW);
  const HWND previousActive = SetActiveWindow(window);
  usr_RunModalLoop(ModalLoop{window, BoxEnded, BoxGiveUp, &running});
  // The owner is enabled before the earlier window is activated, since the two may be the same and
  // a disabled window should not be given the activation.
  if (ownerWasEnabled) EnableWindow(ownerWindow, TRUE);
  if (previousActive != nullptr && IsWindow(previousActive)) SetActiveWindow(previousActive);
  DestroyWindow(window);
  return running.answer;
}

}  // namespace

bool usr_RequireScripted() {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  return state.requireScripted;
}

// Tries each source in turn (handler, script, modal box, unattended answer) and takes 0 from one
// as "no answer, ask the next". The box is recorded whichever source answers.
WINBASEAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  const UINT buttons = style & MB_TYPEMASK;
  if (buttons > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ShownBox box{owner, caption != nullptr ? std::u16string(caption) : std::u16string(usr_Text(usr_kErrorCaption)),
               text != nullptr ? std::u16string(text) : std::u16string(), style, 0};
  BoxState& state = State();
  PLAT_MESSAGEBOX_HANDLER handler;
  void* context;
  {
    std::lock_guard guard(state.lock);
    handler = state.handler;
    context = state.context;
  }
  // The handler runs unlocked: it may act on the layer (a test mends a file before OK retries a write).
  int answer = handler != nullptr ? handler(context, owner, box.text.c_str(), box.caption.c_str(), style) : 0;
  {
    std::lock_guard guard(state.lock);
    // A script entry is used up only when the handler gave no answer. An entry of 0 is used up
    // too, and passes this one box on to the next source.
    if (answer == 0 && state.next < state.script.size()) answer = state.script[state.next++];
  }
  // Runs without the lock, as a UI step may lead to another message box, which takes the same
  // non-recursive mutex.
  if (answer == 0 && plat_GetPendingUiSteps() > 0) answer = RunModalBox(owner, box, buttons);
  if (answer == 0) {
    answer = UnattendedAnswer(buttons);
    // usr_RequireScripted takes the lock itself, so it must not be called while the lock is held
    // here.
    if (usr_RequireScripted()) usr_RecordFault(u"unscripted message box \"" + box.caption + u"\": " + box.text);
  }
  box.answer = answer;
  std::lock_guard guard(state.lock);
  // Recorded once answered, so boxes opened while this one was running come before it in the list.
  state.shown.push_back(std::move(box));
  return answer;
}

WINBASEAPI void plat_RequireScriptedBoxes(BOOL require) {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  state.requireScripted = require != FALSE;
}

WINBASEAPI void plat_SetMessageBoxScript(const int* answers, DWORD count) {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  // Replaces what was left of the earlier script. A null pointer gives an empty script whatever
  // the count says.
  state.script.assign(answers, answers != nullptr ? answers + count : answers);
  state.next = 0;
}

WINBASEAPI void plat_SetMessageBoxHandler(PLAT_MESSAGEBOX_HANDLER handler, void* context) {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  state.handler = handler;
  state.context = context;
}

WINBASEAPI DWORD plat_GetMessageBoxCount() {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.shown.size());
}

WINBASEAPI BOOL plat_GetMessageBox(DWORD index, LPWSTR caption, int captionCapacity, LPWSTR text, int textCapacity,
                                   UINT* style, HWND* owner, int* answer) {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.shown.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A reference into the shared list, which another thread's box may reallocate, so the copying is
  // done with the lock held.
  const ShownBox& box = state.shown[index];
  usr_CopyText(box.caption, caption, captionCapacity);
  usr_CopyText(box.text, text, textCapacity);
  if (style != nullptr) *style = box.style;
  if (owner != nullptr) *owner = box.owner;
  if (answer != nullptr) *answer = box.answer;
  return TRUE;
}

// Puts the shared state back to how it starts: no records, script or handler, and unscripted boxes
// allowed again.
WINBASEAPI void plat_ResetMessageBoxes() {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  state.shown.clear();
  state.script.clear();
  state.next = 0;
  state.handler = nullptr;
  state.context = nullptr;
  state.requireScripted = false;
}
