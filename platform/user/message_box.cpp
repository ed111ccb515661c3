// Headless message boxes: recorded, answered from a script or a handler, never waited on; the active window.
#include <mutex>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/text.h"
#include "win/user.h"

namespace {

struct ShownBox {
  HWND owner;
  std::u16string caption;
  std::u16string text;
  UINT style;
  int answer;
};

struct BoxState {
  std::mutex lock;
  std::vector<ShownBox> shown;
  std::vector<int> script;
  std::size_t next = 0;
  PLAT_MESSAGEBOX_HANDLER handler = nullptr;
  void* context = nullptr;
};

BoxState& State() {
  static BoxState state;
  return state;
}

thread_local HWND t_activeWindow = nullptr;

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
    default:
      return IDCANCEL;
  }
}

void CopyBounded(const std::u16string& from, LPWSTR to, int capacity) {
  if (to == nullptr || capacity <= 0) {
    return;
  }
  const std::size_t n = std::min(from.size(), static_cast<std::size_t>(capacity - 1));
  from.copy(to, n);
  to[n] = u'\0';
}

}  // namespace

WINBASEAPI HWND GetActiveWindow() { return t_activeWindow; }

WINBASEAPI HWND plat_SetActiveWindow(HWND window) {
  HWND previous = t_activeWindow;
  t_activeWindow = window;
  return previous;
}

WINBASEAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  const UINT buttons = style & MB_TYPEMASK;
  if (buttons > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ShownBox box{owner, caption != nullptr ? std::u16string(caption) : std::u16string(u"Error"),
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
  std::lock_guard guard(state.lock);
  if (answer == 0 && state.next < state.script.size()) {
    answer = state.script[state.next++];
  }
  if (answer == 0) {
    answer = UnattendedAnswer(buttons);
  }
  box.answer = answer;
  state.shown.push_back(std::move(box));
  return answer;
}

WINBASEAPI void plat_SetMessageBoxScript(const int* answers, DWORD count) {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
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
  const ShownBox& box = state.shown[index];
  CopyBounded(box.caption, caption, captionCapacity);
  CopyBounded(box.text, text, textCapacity);
  if (style != nullptr) *style = box.style;
  if (owner != nullptr) *owner = box.owner;
  if (answer != nullptr) *answer = box.answer;
  return TRUE;
}

WINBASEAPI void plat_ResetMessageBoxes() {
  BoxState& state = State();
  std::lock_guard guard(state.lock);
  state.shown.clear();
  state.script.clear();
  state.next = 0;
  state.handler = nullptr;
  state.context = nullptr;
}
